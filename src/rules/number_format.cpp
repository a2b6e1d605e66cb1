/*
 * Turns numbers into display text by working on strings of decimal digits, without printf or the
 * locale. The fixed-decimal writers share one path: the digits are rounded first as a bare run,
 * then split at the point, grouped and given their sign, and the money forms finally drop the
 * minus from a zero. The general and shortest forms instead take the first digit's power of ten
 * and choose plain or exponent notation from it.
 */
#include "rules/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "rules/exact_decimal.h"

namespace kova {
namespace {

// A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one with
// six left and one with three. Takes digits only, since a leading minus would be counted too.
std::string group(const std::string& digits) {
  std::string out;
  std::size_t n = digits.size();
  out.reserve(n + n / 3);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// NaN is tested first because it compares false with 0 and would otherwise read as inf.
std::string non_finite(double value) {
  if (std::isnan(value)) return "nan";
  return value < 0 ? "-inf" : "inf";
}

std::string fixed(double value, int decimals, bool grouped) {
  if (!std::isfinite(value)) return non_finite(value);
  if (decimals < 0) decimals = 0;
  std::string digits = rounded_digits(value, decimals);
  if (digits.size() <= static_cast<std::size_t>(decimals)) {
    // Pads so that one digit is left before the point: "5" with 2 decimals becomes "005", which
    // gives 0.05.
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  }
  std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  std::string out = std::signbit(value) ? "-" : "";
  out += grouped ? group(whole) : whole;
  if (decimals > 0) out += "." + digits.substr(whole.size());
  return out;
}

std::string unsigned_zero(std::string text) {
  // Any other digit or a letter keeps the minus, so -0.05 and -inf pass unchanged.
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.,") == std::string::npos)
    text.erase(0, 1);
  return text;
}

std::string exponent_text(int exp10) {
  std::string e = std::to_string(std::abs(exp10));
  if (e.size() < 2) e.insert(0, "0");
  return std::string(exp10 < 0 ? "e-" : "e+") + e;
}

}  // namespace

std::string format_fixed(double value, int decimals) { return fixed(value, decimals, false); }

std::string format_grouped(double value, int decimals) { return fixed(value, decimals, true); }

std::string format_amount(double value) { return unsigned_zero(format_grouped(value, 2)); }

std::string format_total(double value) { return unsigned_zero(format_grouped(value, 0)); }

std::string format_grouped_int(long long value) {
  std::string digits = std::to_string(value);
  // Cutting the sign off the text avoids negating the lowest long long, which would overflow.
  if (value < 0) return "-" + group(digits.substr(1));
  return group(digits);
}

std::string format_general(double value, int precision) {
  if (!std::isfinite(value)) return non_finite(value);
  if (precision <= 0) precision = 1;
  std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0";
  ExactDecimal d = exact_decimal(value);
  // The power of ten of the first digit: 1234.5 as 12345 with exponent -1 gives 5 - 1 - 1 = 3, so
  // six significant digits mean rounding to 2 decimals.
  int exp10 = static_cast<int>(d.digits.size()) - 1 + d.exponent;
  std::string digits = round_decimal(d, precision - 1 - exp10);
  if (static_cast<int>(digits.size()) > precision) {  // rounding carried into a new digit
    ++exp10;
    digits.resize(static_cast<std::size_t>(precision));
  }
  digits.append(static_cast<std::size_t>(precision) - digits.size(), '0');
  // digits now holds `precision` significant digits; the first stands at 10^exp10.
  std::string out;
  // Tested after the carry: 999999.7 at precision 6 becomes 1000000, so exp10 goes from 5 to 6 and
  // the result is 1e+06.
  if (exp10 >= -4 && exp10 < precision) {
    if (exp10 >= 0) {
      out = digits.substr(0, static_cast<std::size_t>(exp10) + 1) + "." +
            digits.substr(static_cast<std::size_t>(exp10) + 1);
    } else {
      out = "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
    }
    if (out.find('.') != std::string::npos) {
      while (out.back() == '0') out.pop_back();
      if (out.back() == '.') out.pop_back();
    }
    return sign + out;
  }
  out = digits.substr(0, 1);
  std::string frac = digits.substr(1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  return sign + out + exponent_text(exp10);
}

std::string format_shortest(double value) {
  if (!std::isfinite(value)) return non_finite(value);
  std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // d[.ddd]e±XX, shortest round-trip digits
  std::size_t e = sci.find('e');
  // A single digit comes without a point ("5e+00", e at 1); otherwise the fraction starts at index
  // 2.
  std::string digits = sci.substr(0, 1) + (e > 1 ? sci.substr(2, e - 2) : "");
  int exp10 = std::atoi(sci.c_str() + e + 1);
  std::string out;
  if (exp10 >= -4 && exp10 < 16) {
    if (exp10 >= 0) {
      std::size_t whole = static_cast<std::size_t>(exp10) + 1;
      // 1500 has digits "15" and whole 4, so two zeros are added before ".0".
      if (digits.size() <= whole) {
        out = digits + std::string(whole - digits.size(), '0') + ".0";
      } else {
        out = digits.substr(0, whole) + "." + digits.substr(whole);
      }
    } else {
      out = "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
    }
    return sign + out;
  }
  out = digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  return sign + out + exponent_text(exp10);
}

}  // namespace kova
