/*
 * Finds the exact decimal digits of a double and rounds on them, so a tie is judged on the stored
 * value and not on a shortened print. split_binary gives an integer mantissa and a power of two
 * for both routes. rounded_digits first tries rounded_integer, which uses 128-bit arithmetic, and
 * when that returns false it goes through exact_decimal and round_decimal on digit strings. The
 * sign is dropped throughout, so callers must put it back.
 */
#include "rules/exact_decimal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kova {
namespace {

#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;
#endif

// Little-endian base-10^9 integer, just enough for multiplying by small factors.
class BigDecimalInt {
 public:
  explicit BigDecimalInt(std::uint64_t v) {
    // The loop body runs once even for 0, so _limbs is never empty and to_string can call back().
    do {
      _limbs.push_back(static_cast<std::uint32_t>(v % BASE));
      v /= BASE;
    } while (v != 0);
  }
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : _limbs) {
      // A limb is below 10^9 and the factor below 2^32, so product plus carry fits in 64 bits.
      std::uint64_t cur = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(cur % BASE);
      carry = cur / BASE;
    }
    while (carry != 0) {
      _limbs.push_back(static_cast<std::uint32_t>(carry % BASE));
      carry /= BASE;
    }
  }
  std::string to_string() const {
    std::string out = std::to_string(_limbs.back());
    // Limbs below the top one are padded to nine digits: {5, 1} is 1000000005, not 15.
    for (std::size_t i = _limbs.size() - 1; i-- > 0;) {
      std::string part = std::to_string(_limbs[i]);
      out.append(9 - part.size(), '0');
      out += part;
    }
    return out;
  }

 private:
  static constexpr std::uint64_t BASE = 1000000000ULL;
  std::vector<std::uint32_t> _limbs;
};

// value == mantissa × 2^exp2 with an integer mantissa below 2^53.
void split_binary(double value, std::uint64_t& mantissa, int& exp2) {
  // frexp gives a fraction in [0.5, 1), so scaling by 2^53 loses no bits. Stripping zero bits then
  // turns 2.5 into 5 × 2^-1. The loop stops at exponent 0, so whole numbers come out with exp2 >=
  // 0, which rounded_integer tests for.
  int e = 0;
  double f = std::frexp(std::fabs(value), &e);
  mantissa = static_cast<std::uint64_t>(std::ldexp(f, 53));
  exp2 = e - 53;
  while (mantissa != 0 && (mantissa & 1U) == 0 && exp2 < 0) {
    mantissa >>= 1;
    ++exp2;
  }
}

constexpr std::uint64_t POW10_U64[] = {1ULL,
                                       10ULL,
                                       100ULL,
                                       1000ULL,
                                       10000ULL,
                                       100000ULL,
                                       1000000ULL,
                                       10000000ULL,
                                       100000000ULL,
                                       1000000000ULL,
                                       10000000000ULL,
                                       100000000000ULL,
                                       1000000000000ULL,
                                       10000000000000ULL,
                                       100000000000000ULL,
                                       1000000000000000ULL,
                                       10000000000000000ULL,
                                       100000000000000000ULL,
                                       1000000000000000000ULL,
                                       10000000000000000000ULL};

}  // namespace

ExactDecimal exact_decimal(double value) {
  ExactDecimal d;
  if (value == 0 || !std::isfinite(value)) {
    d.digits = "0";
    return d;
  }
  std::uint64_t m = 0;
  int e = 0;
  split_binary(value, m, e);
  BigDecimalInt big(m);
  if (e >= 0) {
    for (int left = e; left > 0; left -= 30) big.multiply(1U << (left >= 30 ? 30 : left));
    d.exponent = 0;
  } else {
    // m × 2^e == m × 5^-e × 10^e
    for (int left = -e; left > 0; left -= 13) {
      // 5^13 = 1220703125 is the largest power of five that fits in 32 bits, hence steps of 13.
      std::uint32_t f = 1;
      for (int i = 0; i < (left >= 13 ? 13 : left); ++i) f *= 5;
      big.multiply(f);
    }
    // 0.375 is 3 × 2^-3, which gives 3 × 125 = 375 with exponent -3.
    d.exponent = e;
  }
  d.digits = big.to_string();
  // Trailing zeros carry no information; fold them into the exponent.
  std::size_t end = d.digits.size();
  while (end > 1 && d.digits[end - 1] == '0') --end;
  d.exponent += static_cast<int>(d.digits.size() - end);
  d.digits.resize(end);
  return d;
}

std::string round_decimal(const ExactDecimal& d, int places) {
  if (d.digits == "0") return "0";
  long long shift =
      static_cast<long long>(d.exponent) + places;  // value×10^places = digits×10^shift
  if (shift >= 0) return d.digits + std::string(static_cast<std::size_t>(shift), '0');
  std::size_t drop = static_cast<std::size_t>(-shift);
  std::size_t len = d.digits.size();
  // More dropped digits than there are means a value below 0.1 at this scale. With drop equal to
  // len it can still round up: digits "7" with one dropped is 0.7 and gives 1.
  if (drop > len) return "0";
  std::string keep = d.digits.substr(0, len - drop);
  // Compare the dropped tail with one half.
  int cmp;
  char first = d.digits[len - drop];
  if (first != '5') {
    cmp = first > '5' ? 1 : -1;
  } else {
    cmp = d.digits.find_first_not_of('0', len - drop + 1) == std::string::npos ? 0 : 1;
  }
  // On a tie 2.5 stays 2 and 3.5 becomes 4. An empty keep counts as even, so 0.5 gives 0.
  bool odd = !keep.empty() && ((keep.back() - '0') & 1) != 0;
  bool up = cmp > 0 || (cmp == 0 && odd);
  if (keep.empty()) keep = "0";
  if (up) {
    // The carry runs through trailing nines: 999.7 turns "999" into "000", then a leading 1 makes
    // 1000.
    std::size_t i = keep.size();
    while (i > 0 && keep[i - 1] == '9') keep[--i] = '0';
    if (i == 0) {
      keep.insert(keep.begin(), '1');
    } else {
      ++keep[i - 1];
    }
  }
  std::size_t nz = keep.find_first_not_of('0');
  return nz == std::string::npos ? "0" : keep.substr(nz);
}

bool rounded_integer(double value, int places, std::uint64_t& out) {
  if (value == 0 || !std::isfinite(value)) {
    out = 0;
    return true;
  }
#if defined(__SIZEOF_INT128__)
  // The bounds match the table, which holds 10^0 to 10^19.
  if (places < 0 || places > 19) return false;
  std::uint64_t m = 0;
  int e = 0;
  split_binary(value, m, e);
  // Whole numbers are refused, as the shifts below need sh of at least 1.
  if (e >= 0) return false;
  u128 num = static_cast<u128>(m) * POW10_U64[places];  // below 2^117
  int sh = -e;
  // num is below 2^117 and half would be at least 2^117, so the result is 0. Leaving here also
  // keeps the shifts under 128 bits.
  if (sh >= 118) {  // below one half
    out = 0;
    return true;
  }
  u128 q = num >> sh;
  u128 rem = num - (q << sh);
  u128 half = static_cast<u128>(1) << (sh - 1);
  // 0.125 at 2 places is 100 >> 3: q is 12 and rem 4 equals half, so the even 12 stays.
  if (rem > half || (rem == half && (q & 1) != 0)) ++q;
  if (q > UINT64_MAX) return false;
  out = static_cast<std::uint64_t>(q);
  return true;
#else
  (void)places;
  return false;
#endif
}

std::string rounded_digits(double value, int places) {
  std::uint64_t q = 0;
  if (rounded_integer(value, places, q)) return std::to_string(q);
  return round_decimal(exact_decimal(value), places);
}

}  // namespace kova
