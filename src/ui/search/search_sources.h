#pragma once
// The Repository's searches as picker sources: the same customers and products online and
// offline, on either screen.
#include <cstdint>
#include <string>

#include "ui/search/picker.h"

namespace kova {

class Repository;

// Account customers within one sale area (0 for all); a customer without a name is left out.
SearchSource customer_search(Repository& repo, std::int64_t area_id, int limit);
// Products by name or code, priced at `rate_type` ("local_sale" when empty).
SearchSource product_search(Repository& repo, const std::string& rate_type, int limit);

}  // namespace kova
