#pragma once
// The arithmetic of the two payment dialogs, apart from their widgets: the checkout's
// payable amount, discount link and change, and the split payment's running balance.
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova {

struct CheckoutFigures {
  double discount_amount = 0;
  double discount_percent = 0;
  double received_amount = 0;
  double change_amount = 0;   // never negative
  long long bill_amount = 0;  // the amount payable, whole
  bool ready = false;         // the money received covers the bill
  std::string status;         // "Need … more" or "Ready — press Enter to save"
};

// Payable = the invoice's grand total for the discounted base and tax %.
CheckoutFigures checkout_figures(double sub_total, double transport, double other,
                                 double tax_percent, double discount_amount, double received);
// The percent for a discount amount (0 with no sub total), capped at 100.
double discount_percent_for(double amount, double sub_total);
double discount_amount_for(double percent, double sub_total);

struct PaymentEntry {
  long long bank_id = 0;
  double amount = 0;  // 2 places
};

// The entries of a list of {bank_id, amount} maps, as the dialog collects them: kept when
// the amount is above 0 or an account is chosen.
std::vector<PaymentEntry> collect_entries(const std::vector<PaymentEntry>& rows);
Json entries_json(const std::vector<PaymentEntry>& entries);
std::vector<PaymentEntry> entries_from_json(const Json& rows);

struct SplitSummary {
  double received = 0;
  double balance = 0;  // grand total − received, 2 places
  bool covered = false;
  std::string text;  // "Received …     Balance …"
};
SplitSummary split_summary(double grand_total, const std::vector<PaymentEntry>& entries);
// What "Settle in full" adds to the first row: the remaining balance, or 0 when none remains.
double settle_remaining(double grand_total, const std::vector<PaymentEntry>& entries);

}  // namespace kova
