/*
 * Moves values between the sale screen's plain input structs and the InvoiceDocument it holds by
 * reference, and builds the screen's texts. The non-static methods share that one document:
 * pull_header and apply_payment write to it and recalculate before returning, while checkout_step
 * and payment_entries only read it. The static methods use nothing but their arguments. Separators
 * are written as UTF-8 bytes, so the texts need decoding as UTF-8.
 */
#include "ui/sale/sale_controller.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "core/cache_values.h"
#include "core/invoice_document.h"
#include "rules/number_format.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova {

namespace cv = cache_values;

// Works in one pass and recalculates last, once every charge is stored. An invalid date is stored
// as an empty string. On a credit sale the hidden walk-in name is kept and handed back as it came;
// otherwise the trimmed customer box becomes both the customer name and the returned text.
std::string SaleController::pull_header(const HeaderValues& v, long long cash_bank_id) {
  _doc.saletype = v.saletype.empty() ? "cash" : v.saletype;
  _doc.saledate = v.date.isValid() ? to_std(v.date.toString("yyyy-MM-dd")) : std::string();
  _doc.order_booker_id = v.order_booker_id;
  _doc.cash_customer_phone = trim(v.phone);
  std::string walkin = v.walkin_name;
  if (_doc.is_credit()) {
    _doc.cash_customer_name = v.walkin_name;
  } else {
    _doc.cash_customer_name = trim(v.customer_text);
    walkin = _doc.cash_customer_name;
  }
  _doc.cash_customer_address = trim(v.address);
  _doc.flat_discount = v.discount;
  _doc.transport_charges = v.transport;
  _doc.other_charges = v.other;
  _doc.flat_sale_tax = v.tax;
  _doc.payment_remarks = trim(v.remarks);
  // During a split, the received amount and bank stay untouched, so the single boxes cannot
  // overwrite them.
  if (!_doc.split_payment) {
    _doc.bank_id = v.bank_id ? *v.bank_id : cash_bank_id;
    _doc.received_amount = v.received;
  }
  _doc.ref_sale_invoice = read_reference(v.reference);
  _doc.recalc();
  return walkin;
}

// Recalculates first, so balance_due() is asked on fresh figures. A balance of exactly 0 does not
// count as due.
TotalsView SaleController::totals() {
  const InvoiceTotals& t = _doc.recalc();
  TotalsView view;
  view.has_lines = _doc.has_content();
  view.sub_total = format_grouped(t.sub_total, 2);
  view.grand_total = format_grouped(static_cast<double>(t.grand_total), 0);
  view.count = count_text(static_cast<int>(_doc.rows.size()), t.total_units);
  const double due = _doc.balance_due();
  view.balance = format_total(due);
  view.balance_due = due > 0;
  return view;
}

// Credit is tested before the split flag, so a credit sale goes straight to saving even if a split
// is active.
CheckoutStep SaleController::checkout_step() const {
  if (_doc.saletype == "credit") return CheckoutStep::SAVE_NOW;
  if (_doc.split_payment) return CheckoutStep::SPLIT_ACTIVE;
  return CheckoutStep::OPEN_DIALOG;
}

// Without a split, 500 received on bank 3 gives the single entry {3, 500}; nothing received gives
// an empty list.
std::vector<PaymentEntry> SaleController::payment_entries() const {
  if (_doc.split_payment) return entries_from_json(_doc.bank_rows);
  if (_doc.received_amount > 0) return {{_doc.bank_id, _doc.received_amount}};
  return {};
}

// Two or more entries make a split and one is an ordinary payment. The stored rows are replaced
// each time, but an empty list leaves the document's received amount and bank as they were.
PaymentApplied SaleController::apply_payment(const std::vector<PaymentEntry>& entries,
                                             long long cash_bank_id) {
  PaymentApplied out;
  out.split = entries.size() > 1;
  _doc.split_payment = out.split;
  _doc.bank_rows = entries_json(entries);
  if (!out.split && !entries.empty()) {
    out.has_entry = true;
    out.received = entries.front().amount;
    // Bank id 0 in an entry means none was chosen, so the cash account takes its place.
    out.bank_id = entries.front().bank_id != 0 ? entries.front().bank_id : cash_bank_id;
    _doc.received_amount = out.received;
    _doc.bank_id = out.bank_id;
  }
  _doc.recalc();
  return out;
}

long long SaleController::read_reference(const std::string& text) {
  const std::string t = trim(text);
  const std::size_t digits_from = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  // At most 18 digits are let through, and those fit in a 64-bit integer, so stoll below cannot go
  // out of range. A lone sign has no digits and gives 0.
  if (t.size() <= digits_from || t.size() - digits_from > 18) return 0;
  // One foreign character rejects the whole text: "12a" gives 0, not 12, while "+0045" gives 45.
  if (!std::all_of(t.begin() + static_cast<long>(digits_from), t.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoll(t);
}

std::string SaleController::count_text(int lines, double units) {
  return std::to_string(lines) + " item(s) \xC2\xB7 " + format_general(units, 6) + " unit(s)";
}

std::string SaleController::last_invoice_html(const std::string& number, double grand,
                                              double received) {
  // Exact payment counts as change of 0. For a total of 1500, 2000 received shows Change 500 in
  // green and 1200 received shows Balance 300 in red; fabs drops the minus sign because the word
  // already tells the direction.
  const double remaining = received - grand;
  const bool change = remaining >= 0;
  // The number is escaped because it is placed inside markup.
  const std::string shown = number.empty() ? "-" : to_std(to_qt(number).toHtmlEscaped());
  // A narrow footer wraps the line between its parts, never inside one.
  const std::string next = " &nbsp;\xC2\xB7 ";
  return "Last&nbsp;<b>#" + shown + "</b>" + next + "Total&nbsp;<b>" + format_grouped(grand, 0) +
         "</b>" + next + "Rcvd&nbsp;<b>" + format_grouped(received, 0) + "</b>" + next +
         (change ? "Change" : "Balance") +
         "&nbsp;<b style='color:" + (change ? "#1a5f3f" : "#b00") + ";'>" +
         format_grouped(std::fabs(remaining), 0) + "</b>";
}

// The result is an array even when the input is not, and entries keep their order and all their
// members. An entry without a value is dropped.
Json SaleController::visible_sale_types(const Json& sale_types, bool returns_allowed) {
  Json out = Json::array();
  if (!sale_types.is_array()) return out;
  for (const Json& entry : sale_types) {
    const std::string value = cv::to_text(cv::member(entry, "value"));
    if (value.empty()) continue;
    const bool is_return =
        std::find(RETURN_TYPES.begin(), RETURN_TYPES.end(), value) != RETURN_TYPES.end();
    if (is_return && !returns_allowed) continue;
    out.push_back(entry);
  }
  return out;
}

std::string SaleController::window_title(const Json& session) {
  std::string title = "KOVA \xE2\x80\x94 Sale Invoice";
  std::vector<std::string> parts;
  const std::string branch = trim(cv::to_text(cv::member(cv::member(session, "branch"), "label")));
  const std::string counter =
      trim(cv::to_text(cv::member(cv::member(session, "sub_tenant"), "name")));
  if (!branch.empty()) parts.push_back(branch);
  if (!counter.empty()) parts.push_back(counter);
  // A missing branch lets the counter move up to first place, so no separator is left hanging.
  if (parts.empty()) return title;
  title += "   \xC2\xB7   " + parts[0];
  if (parts.size() > 1) title += "  \xC2\xB7  " + parts[1];
  return title;
}

std::string SaleController::terminal_text(const Json& session,
                                          const std::optional<std::string>& terminal) {
  std::vector<std::string> parts;
  const std::string user = cv::to_text(cv::member(session, "username"));
  if (!user.empty()) parts.push_back(user);
  if (terminal) parts.push_back("Terminal " + *terminal);
  std::string out;
  // The separator goes in only once something precedes it; with neither user nor terminal the text
  // is empty.
  for (const std::string& p : parts) out += (out.empty() ? "" : "   \xC2\xB7   ") + p;
  return out;
}

}  // namespace kova
