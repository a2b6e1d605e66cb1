#pragma once
// How the till writes numbers for people and for text: money with comma thousands,
// fixed decimals by the till's rounding rule, and the shortest forms. Independent of
// printf and of the locale, so every screen and receipt shows the same digits.
#include <string>

namespace kova {

// Fixed decimals, e.g. format_fixed(2.675, 2) == "2.67"; a negative result keeps its sign
// ("-0.00" for a tiny negative), as the server's formatting does.
std::string format_fixed(double value, int decimals);
// The same with comma thousands separators: format_grouped(1234567.891, 2) == "1,234,567.89".
std::string format_grouped(double value, int decimals);
// An integer with comma thousands separators: 1234567 -> "1,234,567".
std::string format_grouped_int(long long value);
// Money as shown for amounts (2 decimals) and for grand totals and balances (none). A figure
// that rounds to zero reads 0 or 0.00, never with a minus sign (a balance of -0.40 is 0).
std::string format_amount(double value);
std::string format_total(double value);

// C's %g: `precision` significant digits, trailing zeros dropped, exponent form when the
// exponent is below -4 or not below the precision (1e+06, 2.5e-05).
std::string format_general(double value, int precision = 6);

// The shortest text that reads back as the same double, with ".0" on whole numbers
// (5.0, 3.5, 0.1, 1e+16, 1e-05), as quantities appear in messages.
std::string format_shortest(double value);

}  // namespace kova
