#pragma once
// Reads of the demo catalogue shared by the routes. Callers hold the store's lock.
#include <cstdint>
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {
class SqliteDb;
}

namespace kova::devserver {

std::optional<Json> product_by_id(SqliteDb& db, std::int64_t id);
// Exact code first, then the barcode.
std::optional<Json> product_by_code(SqliteDb& db, const std::string& code);
Json search_products(SqliteDb& db, const std::string& term, const std::string& field, int limit);
Json search_customers(SqliteDb& db, const std::string& term, std::int64_t area_id, int limit);
std::optional<Json> customer_by_id(SqliteDb& db, std::int64_t id);
// A copy of the product priced for the rate type (`price`, `disc`).
Json priced_product(const Json& product, const std::string& rate_type, bool list_rate_mode);
int clamp_limit(std::int64_t limit, int def, int max);

}  // namespace kova::devserver
