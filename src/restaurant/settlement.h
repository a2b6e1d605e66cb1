#pragma once
// Preparing a restaurant settlement: the checks on the payment entered, the splits sent
// to the server and the payment summary shown for confirmation and printed on the
// receipt. No widgets.
#include <cstdint>
#include <string>

#include "rules/json.h"

namespace kova::restaurant {

struct SettlementInput {
  std::string mode;          // the order's mode
  Json payload;              // the order payload built for action "settle"
  std::int64_t bank_id = 0;  // the selected payment account, 0 for none
  std::string bank_name;
  double received = 0;  // the payment amount entered
  std::int64_t cash_bank_id = 0;
};

struct SettlementPlan {
  // Empty when the settlement may go on; else the refusal shown to the operator.
  std::string refusal;
  // Where the operator must correct: "amount", "bank" or empty.
  std::string focus;
  Json payload;  // with `splits`, and the quick-payment members for cash over-tendered
  Json payment;  // bank_id, bank_name, received_amount, posted_amount, change_amount, due_amount,
                 // is_cash
  double net_total = 0;
};

SettlementPlan plan_settlement(const SettlementInput& input);

// Whether the confirmed payment took cash at the till (the drawer opens).
bool payment_takes_cash(const Json& payment);

// "Rs 1,148.40"
std::string rupees(double amount);

}  // namespace kova::restaurant
