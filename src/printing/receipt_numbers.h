#pragma once
// The number readers and formats receipts use, over the till's one set in rules/.
// Rounding is on the exact binary value, ties to even.
#include <string>

#include "rules/json.h"

namespace kova {

// Any value as a number: null/absent gives `fallback`, booleans 1/0, text with thousands
// commas is read as a decimal number, anything unreadable gives `fallback`.
double _receipt_num(const Json& value, double fallback = 0.0);
// _receipt_num(map[key]); 0 when the map or key is missing.
double _receipt_num_at(const Json& map, const char* key);
// True when the value reads as a number (numbers, booleans, numeric text).
bool _receipt_is_number(const Json& value);
// The value rounded to `places` decimals (ties to even), as the nearest double.
double _round_places(double value, int places);
// Comma-grouped fixed-decimal text.
std::string _grouped_fixed(double value, int decimals);
// The same for slips and pages: a value that is not finite shows as 0, and a result of
// zero has no sign ("0.00", never "-0.00").
std::string _grouped_unsigned_zero(double value, int decimals);
// Shortest general form, as C's %g (6 significant digits).
std::string _general_form(double value);
// Shortest text that reads back as the same double ("57", "2.5").
std::string _shortest_form(double value);

}  // namespace kova
