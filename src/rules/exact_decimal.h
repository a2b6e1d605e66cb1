#pragma once
// Exact decimal expansion of doubles, the ground on which rounding and every formatted
// number stand. Independent of printf and of the locale.
#include <cstdint>
#include <string>

namespace kova {

// |value| == digits × 10^exponent exactly; digits has no leading zeros ("0" for zero).
struct ExactDecimal {
  std::string digits;
  int exponent = 0;
};
ExactDecimal exact_decimal(double value);

// The decimal digits of the integer nearest to |value| × 10^places, an exact tie going to
// the even integer ("0" for zero). `places` may be negative.
std::string rounded_digits(double value, int places);

// The same integer when it fits in 64 bits and a fast exact path applies; false otherwise.
bool rounded_integer(double value, int places, std::uint64_t& out);

// Rounds an exact decimal to `places` decimals (ties to even); the integer digits of the
// result scaled by 10^places.
std::string round_decimal(const ExactDecimal& d, int places);

}  // namespace kova
