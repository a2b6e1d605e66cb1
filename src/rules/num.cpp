/*
 * Reads numbers and flags from JSON values and text, giving a fallback where nothing usable is
 * found, and rounds doubles by their exact decimal value. _num passes strings to _num_text, which
 * cleans them for parse_decimal, and _int builds on _num. The rounding functions try
 * rounded_integer first and turn to the digit string of rounded_digits when it declines. Exact
 * ties go to the even digit: 0.125 to two places gives 0.12.
 */
#include "rules/num.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "rules/exact_decimal.h"
#include "rules/text.h"

namespace kova {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
         (c >= '\x1c' && c <= '\x1f');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten up to 1e22 are exact as doubles, which round_to's single division depends on.
constexpr double POW10_D[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double nearest digits × 10^-places (correctly rounded by from_chars).
double decimal_to_double(const std::string& digits, int places) {
  // Digits "12345" with places 2 become "12345e-2", read as 123.45.
  std::string text = digits + "e" + std::to_string(-places);
  double out = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  if (res.ec == std::errc::result_out_of_range) return 0.0;  // only tiny values land here
  return out;
}

}  // namespace

// Checks the whole text before converting, because from_chars would also accept "inf" and "nan"
// and stop quietly at trailing characters. ".5" and "5." pass; "." and "1e" do not. `out` is
// written only on success.
bool parse_decimal(const std::string& text, double& out) {
  const char* s = text.data();
  const char* end = s + text.size();
  const char* p = s;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Conversion starts after the sign, since from_chars rejects a leading plus; the sign is put
  // back at the end.
  const char* mant = p;
  int int_digits = 0;
  int frac_digits = 0;
  while (p != end && is_digit(*p)) ++p, ++int_digits;
  if (p != end && *p == '.') {
    ++p;
    while (p != end && is_digit(*p)) ++p, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* exp_start = p;
    while (p != end && is_digit(*p)) ++p;
    if (p == exp_start) return false;
  }
  if (p != end) return false;
  double value = 0;
  auto res = std::from_chars(mant, end, value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large is no number the till can use; too small is zero.
    const char* e = mant;
    while (e != end && *e != 'e' && *e != 'E') ++e;
    long long exp10 = 0;
    if (e != end) {
      const char* q = e + 1;
      bool eneg = q != end && *q == '-';
      if (q != end && (*q == '+' || *q == '-')) ++q;
      // Stops reading once the exponent reaches 100000, so a long run of digits cannot overflow.
      for (; q != end && exp10 < 100000; ++q) exp10 = exp10 * 10 + (*q - '0');
      if (eneg) exp10 = -exp10;
    }
    const char* first = mant;
    while (first != end && (*first == '0' || *first == '.')) ++first;
    // For "1e400", 400 + 1 is above 0 and the text is refused; for "1e-400" the sum is -399 and
    // the value becomes 0.
    if (exp10 + int_digits > 0 && first != end && is_digit(*first)) return false;
    value = 0.0;
  } else if (res.ec != std::errc() || res.ptr != end) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

// Commas are dropped wherever they stand, so "1,148.40" reads as 1148.4 and "1,2" as 12. Text that
// is blank or not a number gives the fallback.
double _num_text(const std::string& raw, double fallback) {
  bool ascii = true;
  for (unsigned char c : raw) ascii = ascii && c < 0x80;
  std::string unicode_trimmed;
  if (!ascii) unicode_trimmed = trim(raw);  // Unicode spaces too
  const std::string& text = ascii ? raw : unicode_trimmed;
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  std::string cleaned;
  cleaned.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] != ',') cleaned += text[i];
  }
  if (cleaned.empty()) return fallback;
  double out = 0;
  return parse_decimal(cleaned, out) ? out : fallback;
}

double _num(const Json& value, double fallback) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return fallback;
    case Json::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::string: return _num_text(value.get_ref<const std::string&>(), fallback);
    default: return fallback;  // lists and maps never read as numbers
  }
}

// JSON integers skip the double, which would lose digits above 2^53. Other values are cut toward
// zero (2.9 gives 2, -2.9 gives -2) and limited near the 64-bit ends, where the cast would be
// undefined.
long long _int(const Json& value, long long fallback) {
  if (value.is_number_integer()) return value.get<long long>();
  double d = _num(value, static_cast<double>(fallback));
  if (!std::isfinite(d)) return fallback;
  if (d >= 9.2e18) return std::numeric_limits<long long>::max();
  if (d <= -9.2e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(d);
}

// Text that is neither a yes nor a no word gives nullopt, so callers can tell it from false; empty
// text counts as false.
std::optional<bool> read_flag(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: {
      const std::string t = to_lower(trim(value.get_ref<const std::string&>()));
      if (t == "true" || t == "1" || t == "yes" || t == "on") return true;
      if (t.empty() || t == "false" || t == "0" || t == "no" || t == "off") return false;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// The fallback serves null alone: an unreadable "maybe" gives false even when the fallback is
// true.
bool truthy(const Json& value, bool fallback) {
  if (value.is_null()) return fallback;
  return read_flag(value).value_or(false);
}

// Zero, false and empty containers count as blank, but the text "0" does not. is_missing is
// narrower and treats 0 and false as present.
bool _is_blank(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return true;
    case Json::value_t::boolean: return !value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() == 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() == 0;
    case Json::value_t::number_float: return value.get<double>() == 0.0;
    case Json::value_t::string: return value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return value.empty();
    default: return false;
  }
}

bool is_missing(const Json& value) {
  return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

double round_to(double value, int places) {
  if (value == 0 || !std::isfinite(value)) return value;
  std::uint64_t q = 0;
  double magnitude;
  if (rounded_integer(value, places, q)) {
    // Keeps the sign of a value rounded away: -0.001 to two places gives -0.0.
    if (q == 0) return std::copysign(0.0, value);
    if (q < (1ULL << 53) && places >= 0 && places <= 22) {
      magnitude = static_cast<double>(q) / POW10_D[places];  // one correctly rounded division
    } else {
      magnitude = decimal_to_double(std::to_string(q), places);
    }
  } else {
    // Whole numbers need no rounding to places >= 0.
    if (places >= 0 && std::floor(value) == value) return value;
    magnitude = decimal_to_double(rounded_digits(value, places), places);
  }
  return std::copysign(magnitude, value);
}

// NaN gives 0 and huge values stop at the 64-bit limits. Ties go to even: 2.5 gives 2, 3.5 gives
// 4.
long long round_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<long long>::max();
  if (value <= -9.2e18) return std::numeric_limits<long long>::min();
  if (std::floor(value) == value) return static_cast<long long>(value);
  std::uint64_t q = 0;
  // Whole values have returned by now, and a double with a fraction is below 2^52, so stoull
  // cannot overflow.
  if (!rounded_integer(value, 0, q)) q = std::stoull(rounded_digits(value, 0));
  long long r = static_cast<long long>(q);
  return value < 0 ? -r : r;
}

}  // namespace kova
