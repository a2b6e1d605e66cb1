/*
 * Works out the checkout and split payment figures as plain functions of their arguments, keeping
 * no state between calls. split_summary and settle_remaining add up the entries and round the
 * balance in the same way, so the balance on screen matches what settling adds.
 */
#include "ui/sale/payment_math.h"

#include <algorithm>
#include <cmath>

#include "rules/number_format.h"
#include "rules/pricing.h"

namespace kova {

CheckoutFigures checkout_figures(double sub_total, double transport, double other,
                                 double tax_percent, double discount_amount, double received) {
  CheckoutFigures f;
  // The sub total is passed as a one-line invoice, so the discount, charges and tax follow
  // calculate_invoice instead of a second formula here.
  const Json line = Json::array({Json{{"total", std::max(sub_total, 0.0)}}});
  long long payable =
      calculate_invoice(line, discount_amount, transport, other, tax_percent).grand_total;
  if (payable < 0) payable = 0;
  f.bill_amount = payable;
  f.discount_amount = discount_amount;
  f.discount_percent = discount_percent_for(discount_amount, sub_total);
  f.received_amount = received;
  // With 950 payable, 1000 received gives 50 change and is ready; 900 gives no change and asks for
  // 50 more. An exact payment is ready too.
  f.change_amount = std::max(received - static_cast<double>(payable), 0.0);
  f.ready = !(received < static_cast<double>(payable));
  f.status = f.ready
                 ? "Ready \xE2\x80\x94 press Enter to save"
                 : "Need " + format_grouped(static_cast<double>(payable) - received, 2) + " more";
  return f;
}

double discount_percent_for(double amount, double sub_total) {
  // Written as a negated test so that NaN is turned away along with zero and negative sub totals,
  // before the division. A discount of 50 on 200 gives 25.
  if (!(sub_total > 0)) return 0.0;
  return std::min(amount / sub_total * 100.0, 100.0);
}

double discount_amount_for(double percent, double sub_total) { return sub_total * percent / 100.0; }

std::vector<PaymentEntry> collect_entries(const std::vector<PaymentEntry>& rows) {
  std::vector<PaymentEntry> out;
  for (const PaymentEntry& r : rows) {
    if (r.amount > 0 || r.bank_id != 0) out.push_back({r.bank_id, round_to(r.amount, 2)});
  }
  return out;
}

Json entries_json(const std::vector<PaymentEntry>& entries) {
  Json out = Json::array();
  for (const PaymentEntry& e : entries)
    out.push_back(Json{{"bank_id", e.bank_id}, {"amount", e.amount}});
  return out;
}

std::vector<PaymentEntry> entries_from_json(const Json& rows) {
  std::vector<PaymentEntry> out;
  if (!rows.is_array()) return out;
  for (const Json& r : rows) {
    // Elements that are not objects are skipped, and an absent key is read as null.
    if (!r.is_object()) continue;
    out.push_back({_int(r.value("bank_id", Json())), _num(r.value("amount", Json()))});
  }
  return out;
}

SplitSummary split_summary(double grand_total, const std::vector<PaymentEntry>& entries) {
  SplitSummary s;
  for (const PaymentEntry& e : entries) s.received += e.amount;
  s.balance = round_to(grand_total - s.received, 2);
  // Half a unit either way is tolerated: for a total of 1000, 999.50 received counts as covered,
  // while 999.49 and 1000.51 do not.
  s.covered = std::fabs(s.balance) <= 0.5;
  s.text = "Received " + format_grouped(s.received, 0) + "     Balance " + format_total(s.balance);
  return s;
}

double settle_remaining(double grand_total, const std::vector<PaymentEntry>& entries) {
  double sum = 0;
  for (const PaymentEntry& e : entries) sum += e.amount;
  const double remaining = round_to(grand_total - sum, 2);
  return remaining > 0 ? remaining : 0.0;
}

}  // namespace kova
