/*
 * Turns loosely typed JSON values into doubles and doubles back into printable text. What can't be
 * read as a finite number counts as 0, so callers can add up and print without checking types
 * first. Formatting lets printf do the rounding and then edits the resulting text, so commas are
 * placed on the digits as already rounded.
 */
#include "printing/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kova {

double number_of(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (!value.is_string()) return 0.0;
  std::string text;
  for (char c : value.get<std::string>()) {
    if (c != ',') text += c;
  }
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return 0.0;
  const size_t end = text.find_last_not_of(" \t\r\n");
  text = text.substr(begin, end - begin + 1);
  char* stop = nullptr;
  const double parsed = std::strtod(text.c_str(), &stop);
  // The whole text must be used up: "1,234.50" gives 1234.5, but "12 pcs" gives 0, as do "inf" and
  // values too large for a double.
  if (stop == text.c_str() || *stop != '\0' || !std::isfinite(parsed)) return 0.0;
  return parsed;
}

double number_at(const Json& map, const char* key) {
  if (!map.is_object()) return 0.0;
  const auto it = map.find(key);
  return it == map.end() ? 0.0 : number_of(*it);
}

std::string grouped(double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  // The largest double has 309 digits before the point, which leaves room for the sign and the
  // decimals.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  std::string sign;
  if (!text.empty() && text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  if (text.find_first_not_of("0.") == std::string::npos) sign.clear();  // no "-0.00"
  const size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  const std::string rest = point == std::string::npos ? "" : text.substr(point);
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    // Counts the digits still to come: for 1234567 a comma falls before i = 1 and i = 4, giving
    // 1,234,567. The sign was removed above so that it isn't counted.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return sign + out + rest;
}

std::string general_form(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace kova
