/*
 * Passes number reading, rounding and grouping on to the shared rules helpers and adds what
 * receipts need on top: a lookup that tolerates missing keys, a test for numeric text, zero
 * without a sign and a shortest round-trip form.
 */
#include "printing/receipt_numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "rules/num.h"
#include "rules/number_format.h"

namespace kova {

double receipt_num(const Json& value, double fallback) { return _num(value, fallback); }

double receipt_num_at(const Json& map, const char* key) {
  if (!map.is_object()) return 0.0;
  const auto it = map.find(key);
  return it == map.end() ? 0.0 : _num(*it);
}

bool receipt_is_number(const Json& value) {
  if (value.is_boolean() || value.is_number()) return true;
  if (!value.is_string()) return false;
  std::string text;
  // Commas are dropped wherever they stand, so "1,250" reaches parse_decimal as 1250; text of only
  // commas and spaces ends as not a number.
  for (char c : value.get<std::string>()) {
    if (c != ',') text.push_back(c);
  }
  const auto b = text.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return false;
  text = text.substr(b, text.find_last_not_of(" \t\r\n\f\v") - b + 1);
  double out = 0.0;
  return parse_decimal(text, out);
}

double round_places(double value, int places) { return round_to(value, places); }

std::string grouped_fixed(double value, int decimals) { return format_grouped(value, decimals); }

std::string grouped_unsigned_zero(double value, int decimals) {
  std::string text = format_grouped(std::isfinite(value) ? value : 0.0, decimals);
  // Checked after formatting because rounding can create the zero: -0.004 at 2 decimals becomes
  // "-0.00" and loses its sign, while "-0.01" keeps it.
  if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.,") == std::string::npos)
    text.erase(0, 1);
  return text;
}

std::string general_form(double value) { return format_general(value, 6); }

std::string shortest_form(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : "0";
}

}  // namespace kova
