#pragma once
// Money the operator types at the cash-up (an opening float, a counted amount, a paid-in
// or paid-out): digits with an optional decimal point and comma thousands. Anything else,
// a negative figure or an absurd one is refused with the words shown to the operator.
#include <cstdint>
#include <optional>
#include <string>

namespace kova {

inline constexpr std::int64_t MAX_COUNT_CENTS = 99999999999;  // 999,999,999.99

struct MoneyCount {
  std::optional<std::int64_t> cents;
  std::string refusal;  // empty when `cents` holds the amount
};

// `what` names the field in the refusal ("Opening float", "Counted Cash").
MoneyCount parse_money_count(const std::string& text, const std::string& what);

}  // namespace kova
