/*
 * Checks an entered payment against the order's net total and turns it into the settle payload and
 * a payment summary. plan_settlement returns at the first failed check, with a refusal and, where
 * a field is at fault, its focus; callers must look at the refusal before using the payload.
 * payment_takes_cash later reads the summary to decide on the drawer.
 */
#include "restaurant/settlement.h"

#include <algorithm>
#include <cmath>

#include "rules/num.h"
#include "rules/number_format.h"

namespace kova::restaurant {

namespace {

// Missing and null totals count as zero, which plan_settlement then refuses.
double total_member(const Json& totals, const char* key) {
  return totals.is_object() && totals.contains(key) && !totals[key].is_null() ? _num(totals[key])
                                                                              : 0.0;
}

}  // namespace

std::string rupees(double amount) { return "Rs " + format_grouped(amount, 2); }

SettlementPlan plan_settlement(const SettlementInput& in) {
  SettlementPlan plan;
  const Json totals = in.payload.is_object() && in.payload.contains("totals") ? in.payload["totals"]
                                                                              : Json::object();
  const double net = round_to(total_member(totals, "grand_total"), 2);
  plan.net_total = net;
  // Written as a negation so that NaN is refused too.
  if (!(net > 0)) {
    plan.refusal = "Net total must be greater than zero.";
    return plan;
  }
  // Negative, infinite and NaN entries become 0.
  const double received =
      round_to(std::max(0.0, std::isfinite(in.received) ? in.received : 0.0), 2);
  const bool has_account = in.bank_id > 0;
  // With no cash account set, nothing counts as cash.
  const bool is_cash = in.cash_bank_id > 0 && in.bank_id == in.cash_bank_id;
  Json splits = Json::array();
  double change = 0;
  bool quick = false;
  const bool credit_like = in.mode == "foodapp" || in.mode == "credit";
  // Credit and food app bills may be paid in part or not at all; with 0 received no account is
  // needed and no split is sent.
  if (credit_like) {
    if (received > net + 0.01) {
      plan.refusal = "Received amount cannot be greater than net total.";
      plan.focus = "amount";
      return plan;
    }
    if (received > 0) {
      if (!has_account) {
        plan.refusal = "Please select payment account.";
        plan.focus = "bank";
        return plan;
      }
      splits.push_back({{"bank_id", in.bank_id}, {"amount", received}});
    }
  } else {
    if (!has_account) {
      plan.refusal = "Please select payment account.";
      plan.focus = "bank";
      return plan;
    }
    // The 0.01 margin absorbs rounding: for net 500, 499.50 is refused.
    if (received < net - 0.01) {
      plan.refusal = "Payment incomplete. Required " + rupees(net) + ".";
      plan.focus = "amount";
      return plan;
    }
    if (received > net + 0.01) {
      if (!is_cash) {
        plan.refusal = "Bank payment cannot be greater than net total.";
        plan.focus = "amount";
        return plan;
      }
      quick = true;
      change = round_to(received - net, 2);
    }
    // The net is posted, not the cash handed over: 1200 for 1148.40 posts 1148.40 and gives 51.60
    // change.
    splits.push_back({{"bank_id", in.bank_id}, {"amount", net}});
  }
  plan.payload = in.payload;
  plan.payload["action"] = "settle";
  plan.payload["splits"] = splits;
  if (quick) {
    plan.payload["quick_payment"] = true;
    plan.payload["cash_received"] = received;
    plan.payload["cash_change"] = change;
  }
  double posted = 0;
  for (const Json& s : splits) posted += _num(s["amount"]);
  // Nothing received (a credit bill paid later): no tender to name, no cash taken.
  const bool paid_now = received > 0;
  // A credit bill of 800 with 300 received gives posted 300, change 0 and due 500.
  plan.payment = {{"bank_id", paid_now ? in.bank_id : 0},
                  {"bank_name", paid_now ? in.bank_name : std::string()},
                  {"received_amount", received},
                  {"posted_amount", round_to(posted, 2)},
                  {"change_amount", change},
                  {"due_amount", round_to(std::max(net - received, 0.0), 2)},
                  {"is_cash", is_cash && paid_now}};
  return plan;
}

bool payment_takes_cash(const Json& payment) {
  return payment.is_object() && payment.value("is_cash", false) &&
         _num(payment.value("received_amount", Json(0))) > 0;
}

}  // namespace kova::restaurant
