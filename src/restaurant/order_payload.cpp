/*
 * Builds the JSON payload of an order, checks that the order is complete for its mode, and reads
 * an order document back into context, lines and adjustment boxes. Reading has to cope with
 * documents that keep their fields in a header, at the top level or in both, so small helpers
 * fetch values without failing on absent ones and pick prefers the header. The boxes it restores
 * are text, and their source fields decide which box of each pair refresh_totals will trust when
 * the figures are worked out again.
 */
#include "restaurant/order_payload.h"

#include <algorithm>
#include <cmath>

#include "restaurant/restaurant_modes.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/text.h"

namespace kova::restaurant {
namespace {

// Numbers become text so that an id or reference stored as a number reads like one stored as a
// string. Null, booleans, arrays and objects give an empty string.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_float()) return format_general(v.get<double>(), 15);
  return "";
}

// Returns a reference to a shared null when `obj` is not an object or lacks the key, so calls can
// be chained and the result kept by reference. The reference lives only as long as `obj`.
const Json& member(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

// A key holding null counts as absent, which lets the readers below fall back to another source
// while a stored 0 is still honoured.
bool has(const Json& obj, const char* key) {
  return obj.is_object() && obj.contains(key) && !obj[key].is_null();
}

// The header's value when it is not blank, else the document's.
const Json& pick(const Json& header, const Json& doc, const char* key) {
  const Json& h = member(header, key);
  if (!_is_blank(h)) return h;
  return member(doc, key);
}

// An integer, 0 when the value is not a number.
std::int64_t int_or_zero(const Json& v) {
  // Text is trimmed and parsed as a decimal, and the cast drops the fraction, so "12.7" gives 12.
  if (v.is_number()) return _int(v);
  if (v.is_string()) {
    double d = 0;
    if (parse_decimal(trim(v.get<std::string>()), d)) return static_cast<std::int64_t>(d);
  }
  return 0;
}

}  // namespace

// Fields that do not belong to the mode are sent as 0 or empty text instead of being left out, so
// the payload has the same keys in each mode. The totals are worked out from the boxes on a copy,
// leaving `boxes` unchanged.
Json build_order_payload(const std::string& action, const OrderContext& o,
                         const RestaurantCart& cart, const Adjustments& boxes) {
  const bool dining = o.mode == "dining";
  Json p = Json::object();
  p["settled_edit"] = 0;
  p["action"] = action;
  p["client_ref"] = o.local_ref;
  p["local_ref"] = o.local_ref;
  p["order_no"] = o.order_no;
  p["remarks"] = trim(o.remarks);
  p["mode"] = o.mode;
  p["priority_level"] = 0;
  p["priority_note"] = "";
  // Dining sends the table-man entry as selected, the first one ("Select table man", 0)
  // included.
  p["waiter_t_id"] = dining ? o.waiter_id : 0;
  p["waiter_name"] = dining ? o.waiter_name : "";
  p["table_id"] = dining ? o.table_id : 0;
  p["table_name"] = dining ? o.table_name : "";
  p["customer_name"] = dining ? "" : trim(o.customer_name);
  p["customer_phone"] = dining ? "" : trim(o.customer_phone);
  p["customer_address"] = dining ? "" : trim(o.customer_address);
  p["delivery_person_t_id"] = o.delivery_person_t_id;
  p["delivery_person_name"] = o.delivery_person_name;
  p["food_app_id"] = o.food_app_id;
  p["food_app_name"] = o.food_app_name;
  p["food_app_order_no"] = o.food_app_order_no;
  p["credit_customer_id"] = o.credit_customer_id;
  p["items"] = cart.items_payload();
  p["totals"] = totals_payload(cart, boxes, dining);
  p["splits"] = Json::array();
  return p;
}

// Checks run in a fixed order and stop at the first failure, so an empty cart is reported before a
// missing table. Delivery text is trimmed first, which makes a name of spaces count as missing.
OrderProblem validate_open_order(const OrderContext& o, const RestaurantCart& cart) {
  if (cart.empty()) return OrderProblem::EMPTY_CART;
  if (o.mode == "dining" && o.table_id <= 0) return OrderProblem::NO_TABLE;
  if (o.mode == "delivery") {
    if (trim(o.customer_name).empty()) return OrderProblem::NO_NAME;
    if (trim(o.customer_phone).empty()) return OrderProblem::NO_PHONE;
    if (trim(o.customer_address).empty()) return OrderProblem::NO_ADDRESS;
  }
  if (o.mode == "credit" && o.credit_customer_id <= 0) return OrderProblem::NO_CREDIT_CUSTOMER;
  return OrderProblem::NONE;
}

LoadedOrder read_order_document(const Json& doc_in, const std::string& current_mode,
                                const std::vector<Json>& table_rows) {
  const Json doc = doc_in.is_object() ? doc_in : Json::object();
  const Json& h = member(doc, "header");
  // A flat document acts as its own header, so the header lookups below work for both shapes.
  const Json header = h.is_object() && !h.empty() ? h : doc;
  const Json& items =
      member(doc, "items").is_array() ? member(doc, "items") : member(header, "items");
  const Json& totals =
      member(doc, "totals").is_object() ? member(doc, "totals") : member(header, "totals");

  LoadedOrder out;
  OrderContext& o = out.order;
  // The mode comes from the mode field, else from the order type, else from current_mode. A result
  // that is_mode does not accept becomes dining.
  std::string mode = to_lower(trim(text_of(pick(header, doc, "mode"))));
  if (mode.empty()) {
    const std::string type = trim(text_of(member(header, "order_type")));
    mode = type.empty() ? current_mode : mode_for_order_type(type);
  }
  mode = to_lower(mode);
  o.mode = is_mode(mode) ? mode : "dining";

  // A negative number is treated as no number, which the rest of the code writes as 0.
  o.order_no = std::max<std::int64_t>(0, int_or_zero(pick(header, doc, "order_no")));
  // The first reference that is not blank wins, with the header before the document and local_ref
  // before client_ref.
  for (const Json* v : {&member(header, "local_ref"), &member(header, "client_ref"),
                        &member(doc, "local_ref"), &member(doc, "client_ref")}) {
    const std::string ref = trim(text_of(*v));
    if (!ref.empty()) {
      o.local_ref = ref;
      break;
    }
  }

  const std::int64_t table_id = int_or_zero(pick(header, doc, "table_id"));
  std::string table_name = text_of(pick(header, doc, "table_name"));
  if (table_id > 0) {
    for (const Json& row : table_rows) {
      // Rows are matched on either id key. The search stops at the first match even if that row
      // has no name, and then the document's name stays.
      if (_int(member(row, "t_id")) == table_id || _int(member(row, "id")) == table_id) {
        const std::string name = text_of(member(row, "name"));
        if (!name.empty()) table_name = name;
        break;
      }
    }
  }
  // In other modes the table fields keep their empty defaults even when the document carries a
  // table.
  if (o.mode == "dining") {
    o.table_id = std::max<std::int64_t>(0, table_id);
    o.table_name = o.table_id > 0 ? table_name : "";
  }
  o.waiter_id = int_or_zero(pick(header, doc, "waiter_t_id"));
  o.customer_name = text_of(pick(header, doc, "customer_name"));
  o.customer_phone = text_of(pick(header, doc, "customer_phone"));
  o.customer_address = text_of(pick(header, doc, "customer_address"));
  o.remarks = text_of(pick(header, doc, "remarks"));
  o.delivery_person_t_id = int_or_zero(pick(header, doc, "delivery_person_t_id"));
  o.delivery_person_name = text_of(pick(header, doc, "delivery_person_name"));
  if (o.mode == "foodapp") {
    const Json& app = pick(header, doc, "food_app_id");
    // Without an app id of its own the document's link_ref is used. Credit below reads the same
    // field as the customer, so the mode decides what link_ref means.
    o.food_app_id = int_or_zero(_is_blank(app) ? pick(header, doc, "link_ref") : app);
    o.food_app_name = text_of(pick(header, doc, "food_app_name"));
    const Json& no = pick(header, doc, "food_app_order_no");
    // The app's order number falls back to customer_name when it has no field of its own.
    o.food_app_order_no = text_of(_is_blank(no) ? pick(header, doc, "customer_name") : no);
  }
  if (o.mode == "credit") {
    const Json& cust = pick(header, doc, "credit_customer_id");
    o.credit_customer_id = int_or_zero(_is_blank(cust) ? pick(header, doc, "link_ref") : cust);
  }

  if (items.is_array()) {
    for (const Json& item : items) {
      const Json p = normalise_product(item);
      const std::int64_t id = p["id"].get<long long>();
      // A line without a positive product id is dropped, so the loaded order can have fewer lines
      // than the document.
      if (id <= 0) continue;
      CartLine line;
      line.id = id;
      line.name = p["name"].get<std::string>();
      if (line.name.empty()) line.name = "Product #" + std::to_string(id);
      line.qty = _num(member(item, "qty"));
      line.rate = _num(member(item, "rate"));
      line.discount = _num(member(item, "discount"));
      line.tax_percent = _num(member(item, "tax_percent"));
      line.note = text_of(member(item, "note"));
      // The note also serves as the description when there is one; the item's own description is
      // used only without a note.
      line.description = line.note.empty() ? text_of(member(item, "description")) : line.note;
      line.category_id = _int(member(item, "category_id"));
      // Set only when the item carries a value; otherwise the line keeps the default of CartLine.
      if (has(item, "printed_qty")) line.printed_qty = _num(member(item, "printed_qty"));
      line.served_qty = _num(member(item, "served_qty"));
      out.lines.push_back(std::move(line));
    }
  }

  Adjustments& b = out.boxes;
  // The discount amount is made the leading box, so a later refresh_totals derives the percent
  // from it and a stored percent does not change the discount.
  b.discount_source = "amount";
  b.service_source = "percent";
  // For the discount, service, charges and tax percent the header's own field wins over the one in
  // totals, and a stored 0 there counts as a value.
  b.discount_amount =
      format_adjustment(has(header, "flat_discount") ? _num(header["flat_discount"])
                                                     : _num(member(totals, "discount")));
  b.discount_percent = format_adjustment(_num(member(totals, "discount_percent")));
  b.service_percent =
      format_adjustment(has(header, "service_charges") ? _num(header["service_charges"])
                                                       : _num(member(totals, "service_charges")));
  b.service_amount = format_adjustment(_num(member(totals, "service_amount")));
  b.charges = format_adjustment(has(header, "other_charges") ? _num(header["other_charges"])
                                                             : _num(member(totals, "charges")));
  // A service charge typed as an amount comes back as that amount: the percent beside it
  // is rounded and would give another figure (base 3,333, 500 typed: 15% is 499.95).
  double base = 0;
  for (const CartLine& line : out.lines) base += line.total();
  base = std::max(0.0, base - box_number(b.discount_amount) + box_number(b.charges));
  const double stored_service = _num(member(totals, "service_amount"));
  // The percent stays in charge when it reproduces the stored amount within half a cent: on a base
  // of 900, 10% gives 90, so a stored 90 keeps "percent" and a stored 92 switches to "amount".
  if (stored_service > 0 &&
      std::fabs(base * box_number(b.service_percent) / 100.0 - stored_service) > 0.005)
    b.service_source = "amount";
  std::string tax_mode = text_of(member(header, "tax_mode"));
  if (tax_mode.empty()) tax_mode = text_of(member(totals, "tax_mode"));
  // Another value leaves tax_mode empty, so the caller can tell that the document named no usable
  // mode.
  if (tax_mode == "cash" || tax_mode == "digital" || tax_mode == "custom" || tax_mode == "no_tax")
    out.tax_mode = tax_mode;
  b.tax_percent =
      format_adjustment(has(header, "invoice_tax_percent") ? _num(header["invoice_tax_percent"])
                                                           : _num(member(totals, "tax_percent")));
  double pay = 0;
  // The grand total is preferred, then the net total. With neither, the payment box reads as zero
  // with two decimals.
  if (has(totals, "grand_total"))
    pay = _num(totals["grand_total"]);
  else if (has(totals, "net_total"))
    pay = _num(totals["net_total"]);
  out.payment_amount = format_fixed(pay, 2);
  return out;
}

}  // namespace kova::restaurant
