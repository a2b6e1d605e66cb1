#include "printing/slip_data.h"

#include <QString>

#include "core/json_members.h"
#include "printing/receipt_numbers.h"

namespace kova {
namespace {

// A slip's text: trimmed text, a number in its short form, anything else empty.
std::string _text(const Json& value) {
  std::string raw;
  if (value.is_string()) {
    raw = value.get<std::string>();
  } else if (value.is_number_integer()) {
    raw = std::to_string(value.get<long long>());
  } else if (value.is_number()) {
    raw = general_form(value.get<double>());
  } else {
    return {};
  }
  return QString::fromStdString(raw).trimmed().toStdString();
}

std::string _text_at(const Json& map, const char* key) { return _text(member_of(map, key)); }

double _pair(const Json& map, const char* first, const char* second) {
  const Json& a = member_of(map, first);
  return receipt_num(a.is_null() ? member_of(map, second) : a);
}

std::string _order_no(const Json& order_no) {
  if (order_no.is_null()) return {};
  if (order_no.is_number()) return receipt_num(order_no) != 0 ? _text(order_no) : std::string();
  const std::string text = _text(order_no);
  return text == "0" ? std::string() : text;
}

}  // namespace

SlipOrder read_slip_order(const Json& order_no, const Json& payload, bool offline,
                          const std::string& local_ref) {
  SlipOrder o;
  o.order_no = _order_no(order_no);
  o.local_ref = local_ref;
  o.offline = offline;
  o.mode = QString::fromStdString(_text_at(payload, "mode")).toLower().toStdString();
  o.table_name = _text_at(payload, "table_name");
  o.remarks = _text_at(payload, "remarks");
  o.items = read_slip_items(member_of(payload, "items"));
  o.customer_name = _text_at(payload, "customer_name");
  o.customer_phone = _text_at(payload, "customer_phone");
  o.customer_address = _text_at(payload, "customer_address");
  o.tax_percent = receipt_num(member_of(member_of(payload, "totals"), "tax_percent"));
  return o;
}

std::vector<SlipItem> read_slip_items(const Json& items) {
  std::vector<SlipItem> out;
  if (!items.is_array()) return out;
  out.reserve(items.size());
  for (const Json& item : items) {
    SlipItem i;
    i.name = _text_at(item, "name");
    i.qty = num_member(item, "qty");
    i.rate = num_member(item, "rate");
    i.discount = num_member(item, "discount");
    i.note = _text_at(item, "note");
    out.push_back(std::move(i));
  }
  return out;
}

SlipTotals read_slip_totals(const Json& totals) {
  SlipTotals t;
  t.subtotal = _pair(totals, "subtotal", "sub_total");
  t.discount = _pair(totals, "flat_discount", "discount");
  t.service = num_member(totals, "service_amount");
  t.charges = _pair(totals, "other_charges", "charges");
  t.tax_amount = num_member(totals, "tax_amount");
  t.grand = _pair(totals, "grand_total", "net_total");
  const Json& percent = member_of(totals, "tax_percent");
  if (!percent.is_null()) t.tax_percent = receipt_num(percent);
  return t;
}

SlipPayment read_slip_payment(const Json& payment) {
  SlipPayment p;
  p.received = num_member(payment, "received_amount");
  p.due = num_member(payment, "due_amount");
  p.change = num_member(payment, "change_amount");
  p.bank_name = _text_at(payment, "bank_name");
  return p;
}

ShopIdentity read_slip_shop(const Json& shop) {
  ShopIdentity s;
  s.name = _text_at(shop, "name");
  if (s.name.empty()) s.name = _text_at(shop, "shop_name");
  s.address = _text_at(shop, "address");
  s.phone_1 = _text_at(shop, "phone_1");
  s.phone_2 = _text_at(shop, "phone_2");
  return s;
}

}  // namespace kova
