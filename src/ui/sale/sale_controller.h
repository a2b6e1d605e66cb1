#pragma once
// The sale screen's rules that need no widgets: copying the header into the invoice, the
// texts of the totals footer and of the last-invoice label, what checkout and the split
// payment do to the invoice, the sale types the user may pick, the title and terminal
// texts. The window only moves values between its widgets and this class.
#include <QDate>
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"
#include "ui/sale/payment_math.h"

namespace kova {

class InvoiceDocument;

// What the header and footer inputs hold, as the operator typed it.
struct HeaderValues {
  std::string saletype;  // "" counts as "cash"
  QDate date;
  long long order_booker_id = 0;
  std::string phone;
  std::string customer_text;  // the visible customer box
  std::string walkin_name;    // the hidden walk-in name box
  std::string address;
  double discount = 0;
  double transport = 0;
  double other = 0;
  double tax = 0;
  std::optional<long long> bank_id;  // none when the bank box has no entry
  double received = 0;
  std::string remarks;
  std::string reference;
};

// The footer's figures as shown.
struct TotalsView {
  std::string sub_total;
  std::string grand_total;
  std::string count;
  std::string balance;
  bool balance_due = false;  // red while money is owed, green otherwise
  bool has_lines = false;
};

enum class CheckoutStep { SAVE_NOW, SPLIT_ACTIVE, OPEN_DIALOG };

struct PaymentApplied {
  bool split = false;
  bool has_entry = false;  // a single entry to show in the received and bank boxes
  double received = 0;
  long long bank_id = 0;
};

class SaleController {
 public:
  explicit SaleController(InvoiceDocument& document) : _doc(document) {}

  // Copies the header into the invoice and recomputes it. Returns the text the hidden
  // walk-in name box holds afterwards.
  std::string pull_header(const HeaderValues& values, long long cash_bank_id);
  TotalsView totals();

  CheckoutStep checkout_step() const;
  // The entries the split dialog opens with.
  std::vector<PaymentEntry> payment_entries() const;
  PaymentApplied apply_payment(const std::vector<PaymentEntry>& entries, long long cash_bank_id);

  // A reference text read as a whole number; empty or anything else gives 0.
  static long long read_reference(const std::string& text);
  static std::string count_text(int lines, double units);
  static std::string last_invoice_html(const std::string& number, double grand_total,
                                       double received);
  // The bootstrap's sale types the user may pick: return types only with `sale_returns`.
  static Json visible_sale_types(const Json& sale_types, bool returns_allowed);
  static std::string window_title(const Json& session);
  static std::string terminal_text(const Json& session, const std::optional<std::string>& terminal);

 private:
  InvoiceDocument& _doc;
};

}  // namespace kova
