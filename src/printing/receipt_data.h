#pragma once
// Every value a receipt prints, read from the sale payload, the session, the tenant
// settings and the shop record. Pure functions: the only outside input is the clock,
// used where a date or time is missing. Both receipt printers (character grid and drawn)
// take their content from here so they never differ in what they say.
#include <optional>
#include <string>
#include <vector>

#include "core/list_records.h"
#include "rules/json.h"

namespace kova {

struct ShopIdentity {
  std::string name;
  std::string address;
  std::string phone_1;
  std::string phone_2;
};

// One line of a sale as a receipt prints it.
struct ReceiptLine {
  std::string name;  // `name`, else `code`
  std::string qty;   // the display quantity (display_quantity)
  double price = 0;
  double total = 0;
  double mrp = 0;    // 0 when the line has none
  double units = 0;  // in packs
};

// The lines of a sale, the number of lines and the sum of their units (packs).
struct NormalizedItems {
  std::vector<ReceiptLine> items;
  int line_count = 0;
  double total_units = 0.0;
};

// Any of the three maps may be null (treated as empty).
ShopIdentity resolve_shop_identity(const Json& session, const Json& settings, const Json& shop);
std::string resolve_footer_text(const Json& shop, const Json& settings);
// Splits the tenant's footer at every "|", trimming pieces and dropping empty ones.
std::vector<std::string> split_footer_lines(const std::string& text);

bool show_time_on_invoice(const Json& settings);
bool show_mrp_on_invoice(const Json& settings);

// The lines under the shop's name: number, date, customer and who sold.
struct ReceiptMeta {
  std::string invoice_no;
  std::string date;
  std::string customer_name;
  std::string customer_phone;
  std::string area;
  std::string booker;
  std::string cashier;
};
ReceiptMeta invoice_meta(const Json& payload, const Json& session, const Json& settings);

NormalizedItems normalize_items(const Json& payload);

struct ReceiptTotals {
  double subtotal = 0;
  double discount = 0;
  double transport = 0;
  double other = 0;
  double tax_pct = 0;
  double grand = 0;
  bool is_credit = false;
  double previous = 0;
  std::optional<double> paid;    // when the sale says what was paid
  std::optional<double> change;  // when the sale says it, or money was paid
};
ReceiptTotals compute_totals(const Json& payload);

// One row of the totals block; `grand` marks the grand total, printed large.
struct TotalRow {
  std::string label;
  std::string amount;
  bool bold = false;
  bool grand = false;
};
// Sub total, the charges that are not 0, tax, then the grand total (with the invoice total
// and the previous balance first on a credit sale that has one).
std::vector<TotalRow> total_rows(const ReceiptTotals& totals);

// One payment of a sale: the account it went to and the amount.
struct Tender {
  long long bank_id = 0;
  std::string account;  // the payment's `bank_name`, else "Account #{id}"
  double amount = 0;
};
// The payments of `bank_payments`, in order.
std::vector<Tender> sale_tenders(const Json& payload);

// A label and an amount under the grand total.
struct PaymentRow {
  std::string label;
  std::string amount;
  bool bold = false;
};
// "Paid", each tender by account name, then what is left as a positive amount: "Change"
// when money goes back, "Balance" when some is still owed. The balance is measured against
// the grand total the receipt prints (a credit sale's previous balance included).
std::vector<PaymentRow> payment_rows(const Json& payload);
std::vector<PaymentRow> payment_rows(const ReceiptTotals& totals,
                                     const std::vector<Tender>& tenders);

// Everything a sale receipt prints, read from the sale payload once; both receipt printers
// (character grid and drawn) print from it.
struct Receipt {
  ShopIdentity shop;
  ReceiptMeta meta;
  std::string copy_mark;  // "REPRINT" on a reprint
  NormalizedItems items;
  bool show_mrp = false;
  std::vector<TotalRow> totals;
  std::vector<PaymentRow> payments;
  double savings = 0;  // printed when above 0
  std::string remarks;
  std::vector<std::string> footer;
};
Receipt read_receipt(const Json& payload, const Json& session, const Json& settings,
                     const Json& shop);

// The copy of a sale payload a receipt is printed from: each payment named after its
// account in `banks` and, on a reprint, marked so.
Json receipt_copy(Json payload, const std::vector<Account>& banks, bool reprint);
// The mark a reprinted receipt carries ("REPRINT"), empty on the original.
std::string copy_mark(const Json& payload);

// Sum of (mrp - price) x units over items that have an MRP, rounded to 2 decimals.
double mrp_savings(const std::vector<ReceiptLine>& items);
std::string savings_text(double amount);
bool is_return_invoice(const Json& payload);

// The display quantity of one line: boxes and loose pieces as "boxes.pieces" when the
// pack size is above 1, else the quantity in shortest general form.
std::string display_quantity(double qty, double pcs, double pack_size);

// The value as a number with comma thousands separators and `decimals` digits; missing,
// null or empty is 0; text that is not a number gives "0".
std::string receipt_amount(const Json& value, int decimals = 0);
std::string receipt_amount(double value, int decimals = 0);
// Left text, spaces, right text: exactly `width` characters (code points), or longer
// with one space when the two do not fit.
std::string pad_row(const std::string& left, const std::string& right, int width);

// The date source (`sold_at` preferred when it carries a time) and its display form.
std::string pick_datetime_source(const Json& payload);
std::string format_datetime(const std::string& text);

// Number of code points of UTF-8 text (the width of a line on the printer).
int utf8_length(const std::string& text);

}  // namespace kova
