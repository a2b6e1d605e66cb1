#pragma once
// The server's check of a sale's figures: every line total, the sub total and the grand
// total are recomputed with the till's own pricing rules.
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::devserver {

// `products[i]` is the catalogue row of `sale.products[i]`. Returns the first figure that
// differs, as an operator-readable sentence, or none when the sale adds up.
std::optional<std::string> first_pricing_difference(const Json& sale,
                                                    const std::vector<Json>& products);

}  // namespace kova::devserver
