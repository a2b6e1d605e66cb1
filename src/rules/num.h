#pragma once
// Lenient readers for values that may arrive as numbers, text, booleans or nothing, and
// the one rounding rule of the till: round the exact binary value, exact ties to even.
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

// Any value as a number: null gives `fallback`, booleans 1/0, text is trimmed, commas
// (thousands separators) dropped and read as a decimal number; unreadable text gives
// `fallback`. Never throws.
double _num(const Json& value, double fallback = 0.0);
// Text as a number under the same rules.
double _num_text(const std::string& text, double fallback = 0.0);

// Whole-number reader for ids: the integer part of `_num(value, fallback)`.
long long _int(const Json& value, long long fallback = 0);

// A yes/no value as settings, records and replies carry it: a real boolean as it is, a
// number is yes when it is not 0, and text (trimmed, any letter case) is yes for "true",
// "1", "yes", "on" and no for "false", "0", "no", "off" and empty text. Anything else
// (null, other text, lists, maps) is neither.
std::optional<bool> read_flag(const Json& value);
// The one flag reader of the till: null gives `fallback`, a value that is neither yes
// nor no is no.
bool truthy(const Json& value, bool fallback = false);

// The till's two blank rules. A form field is blank when it is falsy: null, false, 0, "",
// or an empty list or map (a quantity or id of 0 is none).
bool _is_blank(const Json& value);
// A value was not given: null (or missing) or empty text. 0 and false are values (a
// watermark, a status, a price of 0).
bool is_missing(const Json& value);

// Reads a decimal number (optional sign, digits, optional fraction, optional exponent)
// from the whole of `text`, independent of the locale. False when it is not one.
bool parse_decimal(const std::string& text, double& out);

// `value` rounded to `places` decimals: the exact value of the double goes to the
// nearest multiple of 10^-places, an exact tie to the even digit, and the result is the
// double nearest that decimal. The sign of a result of zero follows `value`.
double round_to(double value, int places);
// `value` rounded to a whole number by the same rule (saturates outside the long range).
long long round_to_int(double value);

}  // namespace kova
