#pragma once
// Number reading and formatting shared by the slips and the drawn receipt.
#include <string>

#include "rules/json.h"

namespace kova {

// Any value as a number: numbers as they are, text with thousands commas parsed,
// true as 1, anything else (null, false, words, maps) as 0.
double number_of(const Json& value);
// number_of(map[key]); 0 when the map or key is missing.
double number_at(const Json& map, const char* key);
// Fixed decimals (ties to even on the exact value, as printf) with comma thousands.
std::string grouped(double value, int decimals);
// Shortest general form, as C's %g: 2, 2.5, 0.333333.
std::string general_form(double value);

}  // namespace kova
