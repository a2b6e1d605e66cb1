/*
 * Checks typed money in steps, from empty to unreadable, negative and too large, and returns
 * either cents or a refusal, never both.
 */
#include "core/money_count.h"

#include <cmath>

#include "core/journal_sale.h"
#include "rules/num.h"

namespace kova {

MoneyCount parse_money_count(const std::string& text, const std::string& what) {
  std::string digits;
  for (char c : text) {
    // Separators are dropped wherever they stand: "1,250.50" becomes 125050 cents.
    if (c == ',' || c == ' ' || c == '\t') continue;
    digits.push_back(c);
  }
  MoneyCount out;
  if (digits.empty()) {
    out.refusal = what + ": enter an amount.";
    return out;
  }
  double value = 0;
  // Exponents are refused, so "1e5" is not an amount.
  const bool plain = digits.find_first_of("eE") == std::string::npos;
  if (!plain || !parse_decimal(digits, value) || !std::isfinite(value)) {
    out.refusal = what + ": \"" + text + "\" is not an amount.";
    return out;
  }
  if (value < 0) {
    out.refusal = what + " cannot be negative.";
    return out;
  }
  const std::int64_t cents = to_cents(value);
  // 999,999,999.99 is the largest amount accepted.
  if (value > 1e12 || cents > MAX_COUNT_CENTS) {
    out.refusal = what + " is too large.";
    return out;
  }
  out.cents = cents;
  return out;
}

}  // namespace kova
