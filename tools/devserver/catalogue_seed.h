#pragma once
// The deterministic demo tenant: products with every rate column, customers, categories,
// bookers, areas, banks and restaurant tables. The same counts always give the same rows.
#include "rules/json.h"

namespace kova {
class SqliteDb;
}

namespace kova::devserver {

void seed_demo_tenant(SqliteDb& db, int product_count, int customer_count);
Json default_tenant_settings();
Json demo_shop();

// The product row as the catalogue keeps it (every raw rate column).
Json seed_product(int index);
// Lower-cased search text of a product row (name and Urdu name).
std::string product_search_text(const Json& product);

}  // namespace kova::devserver
