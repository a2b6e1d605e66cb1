/*
 * Holds one invoice in memory and turns it into a payload and back. Products come in through
 * add_product(), saved lines through add_saved_line() or load_payload(); recalc_row() prices a row
 * and recalc() then works out the totals from the rows and charges. Code that edits members
 * directly must call recalc() before it reads totals, balance_due() or problems(), because these
 * use the last result. to_payload() recalculates by itself, and to_stored_payload() builds on it.
 */
#include "core/invoice_document.h"

#include <algorithm>

#include "core/clock.h"
#include "core/row_fields.h"
#include "core/stock_rule.h"
#include "core/uuid.h"
#include "rules/number_format.h"
#include "rules/text.h"

namespace kova {
namespace {

using row_fields::field;
using row_fields::text_of;

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Fills each "{}" with the next argument. Inserted text is not scanned again, so a product name
// that contains "{}" comes out unchanged, and a "{}" left over after the last argument stays as it
// is.
std::string format_line(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "{}") == 0 && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Display flags that zero a fresh row's field when off, with their defaults.
struct ShownField {
  const char* flag;
  bool fallback;
  double InvoiceRow::*member;
};
// The fallback is true for disc and to and false for the rest, so a tenant without these settings
// keeps discounts but starts new rows with gst, bonus and bags at 0. Rows built from saved items
// do not pass through this table.
const ShownField SHOWN_FIELDS[] = {
    {"show_gst", false, &InvoiceRow::gst},
    {"show_f_tax", false, &InvoiceRow::f_tax},
    {"show_bonus", false, &InvoiceRow::bonus},
    {"show_bags_columns", false, &InvoiceRow::bags},
    {"show_extra_disc", false, &InvoiceRow::extra_disc},
    {"show_disc", true, &InvoiceRow::disc},
    {"show_to", true, &InvoiceRow::to},
};

}  // namespace

InvoiceDocument::InvoiceDocument(Json settings_, std::set<std::string> allowed_features_)
    : settings(std::move(settings_)), allowed_features(std::move(allowed_features_)) {
  reset();
}

// Clears the invoice but leaves settings and allowed_features alone. A new invoice field must be
// cleared here too, or its value carries over into the next invoice, including one opened by
// load_payload().
void InvoiceDocument::reset(const std::string& saletype_, const std::string& saledate_) {
  rows.clear();
  invoice_no.reset();
  saletype = saletype_;
  saledate = saledate_;
  rate_type = "local_sale";
  customer_id = 0;
  customer_name.clear();
  customer_balance = 0.0;
  area_id = 0;
  order_booker_id = 0;
  cash_customer_phone.clear();
  cash_customer_name.clear();
  cash_customer_address.clear();
  cash_customer_voucher_no.clear();
  flat_discount = 0.0;
  transport_charges = 0.0;
  other_charges = 0.0;
  flat_sale_tax = 0.0;
  received_amount = 0.0;
  bank_id = 0;
  payment_remarks.clear();
  bank_rows = Json::array();
  split_payment = false;
  ref_sale_invoice = 0;
  temp_invoice_id = 0;
  // Totals of an empty list, so that balance_due() does not go on showing the previous invoice's
  // amount.
  totals = calculate_invoice(std::vector<Json>{});
}

bool InvoiceDocument::is_return() const { return contains(RETURN_TYPES, saletype); }
bool InvoiceDocument::is_credit() const { return contains(CREDIT_TYPES, saletype); }
// Number 0 counts as no number, so such an invoice is treated as new.
bool InvoiceDocument::is_editing() const { return invoice_no.has_value() && *invoice_no != 0; }
std::string InvoiceDocument::tx() const { return is_return() ? "return" : "sale"; }

// A split payment counts its bank_rows and ignores received_amount: rows of 100.50 and 200 give
// 300.50 whatever was typed in the single field.
double InvoiceDocument::total_received() const {
  if (split_payment) {
    double sum = 0.0;
    if (bank_rows.is_array()) {
      for (const Json& r : bank_rows) sum += _num(field(r, "amount"));
    }
    return round_to(sum, 2);
  }
  return round_to(received_amount, 2);
}

// Goes negative when more was received than is due: 1200 against a grand total of 1000 gives -200.
double InvoiceDocument::balance_due() const {
  return round_to(static_cast<double>(totals.grand_total) - total_received(), 2);
}

bool InvoiceDocument::flag(const std::string& name, bool fallback) const {
  return truthy(field(settings, name.c_str()), fallback);
}

bool InvoiceDocument::has_feature(const std::string& code) const {
  return allowed_features.count(code) != 0;
}

bool InvoiceDocument::stock_allowed(const Json& units, const Json& present_stock, bool stock_known,
                                    bool no_stock_manage, bool online) const {
  // A stock figure no server can confirm never refuses a sale.
  if (!online || is_return() || no_stock_manage || !stock_known) return true;
  // The setting defaults to true, so the comparison below matters just for tenants who turned it
  // off. Selling exactly what is left passes: 5 units of 5 are allowed, 6 are not.
  if (flag("zero_stock_allow", true)) return true;
  return _num(units) <= _num(present_stock);
}

InvoiceRow* InvoiceDocument::add_product(const Json& product, const Json& qty, bool merge,
                                         const Json& pcs, bool online) {
  // With no quantity typed, the product's own qty is used, and 1 when that is blank.
  Json to_add = qty;
  if (to_add.is_null()) {
    const Json& own = field(product, "qty");
    to_add = _is_blank(own) ? Json(1) : own;
  }
  double pcs_to_add = _num(pcs);
  bool no_stock_manage = truthy(field(product, "no_stock_manage"), false);
  const Json& stock = field(product, "present_stock");
  std::string code = text_of(field(product, "code"));

  // Products without a code are never merged: they would all match one another.
  if (merge && !code.empty()) {
    for (InvoiceRow& row : rows) {
      if (row.code != code) continue;
      // The new amounts are worked out aside and checked as a whole before the row is touched, so
      // a refusal changes nothing. With 3 packs on the row, 2 more scanned and 4 in stock, the
      // check sees 5 and refuses, though 2 alone would pass.
      double new_qty = row.qty + _num(to_add);
      double new_pcs = row.pcs + pcs_to_add;
      double units = units_for(new_qty, new_pcs, row.p_per_pack);
      if (!stock_allowed(units, stock, true, no_stock_manage, online)) return nullptr;
      row.qty = new_qty;
      row.pcs = new_pcs;
      recalc_row(row);
      recalc();
      return &row;
    }
  }

  InvoiceRow row = InvoiceRow::from_product(product, to_add, pcs_to_add);
  // This must come before the pricing below, or an amount in a column the tenant does not show
  // would still enter the line's total.
  for (const auto& shown : SHOWN_FIELDS) {
    if (!flag(shown.flag, shown.fallback)) row.*shown.member = 0.0;
  }
  LineResult priced = recalc_row(row);
  if (!stock_allowed(priced.units, stock, true, no_stock_manage, online)) return nullptr;
  rows.push_back(std::move(row));
  recalc();
  return &rows.back();
}

InvoiceRow& InvoiceDocument::add_saved_line(const Json& item, const Json& qty) {
  InvoiceRow row = InvoiceRow::from_item(item);
  // A given quantity replaces the saved packs and pieces together; keeping the old pieces would
  // sell more than was asked for. Unlike add_product(), nothing here checks stock or merges rows.
  if (!qty.is_null()) {
    row.qty = _num(qty);
    row.pcs = 0.0;
  }
  // Each copy gets an id of its own, so adding the same saved line twice gives two distinct rows.
  row.line_uid = new_uuid();
  recalc_row(row);
  rows.push_back(std::move(row));
  recalc();
  return rows.back();
}

void InvoiceDocument::remove_row(int index) {
  // An index outside the list, such as -1 for no selection, is ignored.
  if (index < 0 || index >= static_cast<int>(rows.size())) return;
  rows.erase(rows.begin() + index);
  recalc();
}

void InvoiceDocument::clear_rows() {
  rows.clear();
  recalc();
}

LineResult InvoiceDocument::recalc_row(InvoiceRow& row) {
  return row.recompute(rate_type, flag("sale_invoice_based_on_list_rates"));
}

const InvoiceTotals& InvoiceDocument::recalc() {
  std::vector<Json> lines;
  lines.reserve(rows.size());
  for (InvoiceRow& row : rows) {
    // Rows already priced are skipped, but the charges are passed in on each call, so a changed
    // flat_discount reaches the totals without any row being touched.
    if (!row.priced()) recalc_row(row);
    lines.push_back(Json{
        {"total", row.total}, {"qty", row.qty}, {"pcs", row.pcs}, {"p_per_pack", row.p_per_pack}});
  }
  totals = calculate_invoice(lines, flat_discount, transport_charges, other_charges, flat_sale_tax);
  return totals;
}

void InvoiceDocument::reprice_all(const std::string& new_rate_type) {
  // Set first, because recalc_row() reads the document's rate_type.
  rate_type = new_rate_type;
  bool list_mode = flag("sale_invoice_based_on_list_rates");
  for (InvoiceRow& row : rows) {
    // A row without a product object has no rates to choose from, and a price edited by hand
    // outranks the rate type. Such rows keep both price and discount; on the others the discount
    // is replaced along with the price.
    if (!row.product.is_object() || row.price_edited) continue;
    row.price = price_for_rate(row.product, rate_type, list_mode);
    row.disc = discount_for_rate(row.product, rate_type, list_mode);
    recalc_row(row);
  }
  recalc();
}

std::vector<std::string> InvoiceDocument::problems() const {
  std::vector<std::string> out;
  if (rows.empty()) out.emplace_back("The invoice has no items.");
  if (totals.sub_total == 0) out.emplace_back("The invoice total is zero.");
  if (is_credit() && customer_id == 0) out.emplace_back("A credit invoice needs a customer.");
  int line = 0;
  for (const InvoiceRow& row : rows) {
    ++line;
    // Written as a negation so that a price that is not a number is reported as well as zero and
    // negative ones.
    if (!(row.price > 0)) {
      out.push_back(format_line("Line {}: {} has no price.", {std::to_string(line), row.name}));
    }
  }
  return out;
}

// Reports what the user should see, apart from the list in problems(). The stock warning is left
// out for returns, which bring goods back.
std::vector<std::string> InvoiceDocument::warnings() const {
  std::vector<std::string> out;
  int line = 0;
  for (const InvoiceRow& row : rows) {
    ++line;
    if (!is_return() && sells_beyond_stock(row)) {
      out.push_back(format_line("Line {}: {} \xE2\x80\x94 only {} in stock, selling {}.",
                                {std::to_string(line), row.name, format_shortest(row.present_stock),
                                 format_shortest(units_for(row.qty, row.pcs, row.p_per_pack))}));
    }
    if (row.discount_reset) {
      out.push_back(format_line("Line {}: discount removed \xE2\x80\x94 minimum rate lock.",
                                {std::to_string(line)}));
    }
  }
  return out;
}

Json InvoiceDocument::bank_payments() const {
  Json out = Json::array();
  if (split_payment) {
    if (!bank_rows.is_array()) return out;
    for (const Json& r : bank_rows) {
      long long id = _int(field(r, "bank_id"));
      double amount = _num(field(r, "amount"));
      // A row is dropped when it has neither a bank nor a positive amount. Bank 3 with 0 is kept,
      // and so is 50 with no bank chosen.
      if (amount > 0 || id > 0) out.push_back(Json{{"bank_id", id}, {"amount", amount}});
    }
    return out;
  }
  // Nothing received gives an empty list, which to_payload() reads as payment method "cash" with
  // no selected bank.
  if (!(received_amount > 0)) return out;
  out.push_back(Json{{"bank_id", bank_id}, {"amount", received_amount}});
  return out;
}

Json InvoiceDocument::line_item(const InvoiceRow& row) const {
  Json item = line_to_payload(row.to_map());
  item["fbr_mrp"] = row.fbr_mrp;
  const double qty = row.qty;
  const double pcs = row.pcs;
  const double per_pack = row.p_per_pack;
  bool show_pcs = flag("show_pcs");
  // Folding happens for tenants who sell by the piece, and also when pieces are present but their
  // column is hidden. At 12 per pack, 2 packs and 6 pieces go out as qty 2.5 and pcs 0.
  if (flag("pieces_wise_sale") || (!show_pcs && pcs != 0)) {
    // Pieces folded into fractional packs: the server reads qty and pcs as they come, so
    // loose pieces that are not sent apart must travel inside qty.
    item["qty"] = units_for(qty, pcs, per_pack);
    item["pcs"] = 0.0;
  } else {
    item["qty"] = qty;
    item["pcs"] = show_pcs ? pcs : 0.0;
  }
  return item;
}

Json InvoiceDocument::to_payload() {
  // Members may have been edited since the last pricing; without this the items and totals sent
  // could disagree with the rows.
  recalc();
  Json payments = bank_payments();
  double paid = 0.0;
  for (const Json& p : payments) paid += _num(p["amount"]);
  double units = 0.0;
  Json products = Json::array();
  for (const InvoiceRow& row : rows) {
    units += units_for(row.qty, row.pcs, row.p_per_pack);
    products.push_back(line_item(row));
  }
  // Read once, so that the date and the time in sold_at come from the same moment and cannot
  // straddle midnight.
  QDateTime now = Clock::current().now();
  // Today fills in for an empty saledate in sold_at alone; the saledate member goes out empty. An
  // invoice with an earlier saledate gets that day joined to the present time of day.
  std::string date = saledate.empty() ? now.date().toString("yyyy-MM-dd").toStdString() : saledate;
  std::string sold_at = date + "T" + now.time().toString("HH:mm:ss").toStdString();

  Json p = Json::object();
  p["qty_posted"] = units;
  p["saletype"] = saletype;
  p["hold"] = 0;
  p["contract_id"] = 0;
  p["saledate"] = saledate;
  p["sold_at"] = sold_at;
  p["area"] = area_id;
  p["customer"] = customer_id;
  p["customer_text"] = customer_name;
  p["vendor_text"] = "";
  p["order_booker"] = order_booker_id;
  p["veh_hidden_id"] = 0;
  p["veh_hidden_reading"] = 0;
  p["cash_customer_phone"] = cash_customer_phone;
  p["cash_customer_name"] = cash_customer_name;
  p["cash_customer_address"] = cash_customer_address;
  p["cash_customer_voucher_no"] = cash_customer_voucher_no;
  p["products"] = std::move(products);
  p["sub_total"] = totals.sub_total;
  p["flat_discount"] = flat_discount;
  p["transport_charges"] = transport_charges;
  p["other_charges"] = other_charges;
  p["flat_sale_tax"] = flat_sale_tax;
  p["grand_total"] = totals.grand_total;
  p["payment_remarks"] = payment_remarks;
  // Copied rather than moved, because payments is read again below for payment_method and
  // selected_bank.
  p["bank_payments"] = payments;
  p["cheques"] = Json::array();
  p["total_received_all"] = total_received();
  p["payment_method"] = payments.empty() ? "cash" : "bank";
  p["total_received_by_cash"] = paid;
  p["total_received_by_bank"] = 0;
  p["selected_bank"] = payments.empty() ? 0LL : payments[0]["bank_id"].get<long long>();
  return p;
}

// Starts from reset(), so a member missing from the payload does not keep the previous invoice's
// value. The payload carries no rate_type, customer_balance, ref_sale_invoice or temp_invoice_id:
// they stay at their reset values, and a caller that needs them must set them after this call.
void InvoiceDocument::load_payload(const Json& payload, std::optional<long long> invoice_no_) {
  std::string type = text_of(field(payload, "saletype"));
  reset(type.empty() ? "cash" : type, text_of(field(payload, "saledate")));
  invoice_no = invoice_no_;
  customer_id = _int(field(payload, "customer"));
  customer_name = text_of(field(payload, "customer_text"));
  area_id = _int(field(payload, "area"));
  order_booker_id = _int(field(payload, "order_booker"));
  cash_customer_phone = text_of(field(payload, "cash_customer_phone"));
  cash_customer_name = text_of(field(payload, "cash_customer_name"));
  cash_customer_address = text_of(field(payload, "cash_customer_address"));
  cash_customer_voucher_no = text_of(field(payload, "cash_customer_voucher_no"));
  flat_discount = _num(field(payload, "flat_discount"));
  transport_charges = _num(field(payload, "transport_charges"));
  other_charges = _num(field(payload, "other_charges"));
  flat_sale_tax = _num(field(payload, "flat_sale_tax"));
  payment_remarks = text_of(field(payload, "payment_remarks"));

  const Json& payments = field(payload, "bank_payments");
  if (payments.is_array() && !payments.empty()) {
    double sum = 0.0;
    for (const Json& p : payments) sum += _num(field(p, "amount"));
    received_amount = sum;
    bank_id = _int(field(payments[0], "bank_id"));
    // One payment fits the single amount and bank fields, so a split with one row comes back as a
    // plain payment. Payments of 300 and 200 turn split_payment on and keep both rows;
    // received_amount then holds 500 but is not used while the split lasts.
    if (payments.size() > 1) {
      split_payment = true;
      bank_rows = payments;
    }
  }
  const Json& products = field(payload, "products");
  if (products.is_array()) {
    for (const Json& item : products) {
      InvoiceRow row = InvoiceRow::from_item(item);
      // Uses the document's settings, so they must be in place before the load.
      recalc_row(row);
      rows.push_back(std::move(row));
    }
  }
  recalc();
}

Json InvoiceDocument::to_stored_payload() {
  Json p = to_payload();
  Json& items = p["products"];
  // Item i belongs to row i because to_payload() adds one item for each row in row order; skipping
  // or sorting rows there would attach these values to the wrong items.
  for (std::size_t i = 0; i < rows.size() && i < items.size(); ++i) {
    items[i]["fbr_sale_type"] = rows[i].fbr_sale_type;
    items[i]["minimum_rate_lock"] = rows[i].minimum_rate_lock;
  }
  return p;
}

// Works on a copy, so the stored payload keeps its extra members for a later load_payload(). A
// payload that is not an object or has no products array comes back unchanged.
Json server_payload_of(const Json& stored) {
  Json p = stored;
  if (!p.is_object()) return p;
  auto products = p.find("products");
  if (products == p.end() || !products->is_array()) return p;
  for (Json& item : *products) {
    if (!item.is_object()) continue;
    // Erasing a key that is absent does nothing, so a payload already in the server's form passes
    // through unchanged.
    for (const std::string& key : STORED_ITEM_KEYS) item.erase(key);
  }
  return p;
}

}  // namespace kova
