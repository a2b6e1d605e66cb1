#pragma once
// The number readers and formats receipts use, over the till's one set in rules/.
// Rounding is on the exact binary value, ties to even.
#include <string>

#include "rules/json.h"

namespace kova {

// Any value as a number: null/absent gives `fallback`, booleans 1/0, text with thousands
// commas is read as a decimal number, anything unreadable gives `fallback`.
double receipt_num(const Json& value, double fallback = 0.0);
// receipt_num(map[key]); 0 when the map or key is missing.
double receipt_num_at(const Json& map, const char* key);
// True when the value reads as a number (numbers, booleans, numeric text).
bool receipt_is_number(const Json& value);
// The value rounded to `places` decimals (ties to even), as the nearest double.
double round_places(double value, int places);
// Comma-grouped fixed-decimal text.
std::string grouped_fixed(double value, int decimals);
// The same for slips and pages: a value that is not finite shows as 0, and a result of
// zero has no sign ("0.00", never "-0.00").
std::string grouped_unsigned_zero(double value, int decimals);
// Shortest general form, as C's %g (6 significant digits).
std::string general_form(double value);
// Shortest text that reads back as the same double ("57", "2.5").
std::string shortest_form(double value);

}  // namespace kova
