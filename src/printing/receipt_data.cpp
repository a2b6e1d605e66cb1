/*
 * Reads the loosely typed JSON of a sale and turns it into plain structs of text and amounts ready
 * for printing. read_receipt gathers the parts, and each part can also be computed alone. Lookups
 * go through small helpers that give a null value for a missing key or a non-object, so the
 * readers need few checks of their own. Totals are computed once and then feed both the total rows
 * and the payment rows, which keeps the two in agreement.
 */
#include "printing/receipt_data.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>

#include "core/clock.h"
#include "printing/receipt_numbers.h"
#include "rules/num.h"
#include "rules/number_format.h"

namespace kova {
namespace {

// Static, because _map returns a reference to it that outlives the call.
const Json& _empty_map() {
  static const Json empty = Json::object();
  return empty;
}

const Json& _map(const Json& m) { return m.is_object() ? m : _empty_map(); }

// The result refers into `m` or to a shared null, so `m` must outlive it. Since a null is accepted
// as `m`, lookups can be nested, as for the label inside "branch".
const Json& _get(const Json& m, const char* key) {
  static const Json null_value;
  if (!m.is_object()) return null_value;
  auto it = m.find(key);
  return it == m.end() ? null_value : *it;
}

// True for a key whose value is null as well, which _get cannot tell from a missing key.
bool _has(const Json& m, const char* key) { return m.is_object() && m.contains(key); }

// "Present and not empty, not zero and not false".
bool _is_set(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  // Only a string of length zero is unset; a blank " " or the text "0" counts as set.
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();
}

std::string _text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  // Whole numbers skip the conversion to double, which would lose digits in ids beyond 2^53.
  if (v.is_number_integer()) return v.dump();
  if (v.is_number()) return shortest_form(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_null()) return {};
  return v.dump();
}

// Zero and false are passed over like empty text, so an invoice_no of 0 gives way to offline_no.
// The values are pointers because an initializer_list cannot hold references.
std::string _first_text(std::initializer_list<const Json*> values,
                        const std::string& fallback = {}) {
  for (const Json* v : values) {
    if (_is_set(*v)) return _text(*v);
  }
  return fallback;
}

std::string _trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool _flag_value(const Json& v) { return truthy(v, false); }

std::string _two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  bool has_time = false;
};

// Matches `text` completely against a pattern: Y four digits; m d H M S one or two
// digits; any other character literally.
bool _match(const std::string& text, const char* pattern, DateParts& out) {
  std::size_t i = 0;
  int sec = 0;
  // Indexed by the pattern character, so patterns must be plain ASCII. A character without an
  // entry, such as 'T' or '-', has to appear in the text as it is.
  int* fields[128] = {};
  fields[static_cast<int>('Y')] = &out.year;
  fields[static_cast<int>('m')] = &out.month;
  fields[static_cast<int>('d')] = &out.day;
  fields[static_cast<int>('H')] = &out.hour;
  fields[static_cast<int>('M')] = &out.minute;
  fields[static_cast<int>('S')] = &sec;
  out = DateParts{};
  for (const char* p = pattern; *p; ++p) {
    int* field = fields[static_cast<int>(*p)];
    if (!field) {
      if (i >= text.size() || text[i] != *p) return false;
      ++i;
      continue;
    }
    // The year needs exactly four digits and the others take one or two, so "5-3-2024" cannot be
    // read as year first.
    const std::size_t min_digits = *p == 'Y' ? 4 : 1;
    const std::size_t max_digits = *p == 'Y' ? 4 : 2;
    std::size_t n = 0;
    int value = 0;
    while (n < max_digits && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++n;
    }
    // On failure `out` may be partly filled, so it is usable only after a true result.
    if (n < min_digits) return false;
    *field = value;
  }
  // Leftover text is a mismatch; otherwise "Y-m-d" would accept a date with a time and lose the
  // time.
  if (i != text.size()) return false;
  // Rejects days that do not exist, such as 31/02. Seconds are checked below but not handed back.
  if (!QDate(out.year, out.month, out.day).isValid()) return false;
  if (out.hour > 23 || out.minute > 59 || sec > 61) return false;
  return true;
}

}  // namespace

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts as
// 1. These are code points: a combining mark adds one of its own.
int utf8_length(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Each field falls back separately, from the shop record to the settings, so the result can mix
// both sources. The name has one more fallback, the label of the session's branch.
ShopIdentity resolve_shop_identity(const Json& session, const Json& settings, const Json& shop) {
  const Json& s = _map(settings);
  const Json& sh = _map(shop);
  ShopIdentity id;
  id.name = _first_text({&_get(sh, "name"), &_get(s, "business_name"), &_get(s, "company_name"),
                         &_get(_get(session, "branch"), "label")});
  id.address = _first_text({&_get(sh, "address"), &_get(s, "business_address")});
  id.phone_1 = _first_text({&_get(sh, "phone_1"), &_get(s, "business_phone")});
  id.phone_2 = _first_text({&_get(sh, "phone_2"), &_get(s, "business_phone_2")});
  return id;
}

std::string resolve_footer_text(const Json& shop, const Json& settings) {
  return _first_text({&_get(shop, "footer"), &_get(settings, "invoice_footer")});
}

std::vector<std::string> split_footer_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Blank pieces are dropped: "A||B |" gives "A" and "B". The last piece moves start past the end,
  // which stops the loop.
  while (start <= text.size()) {
    auto bar = text.find('|', start);
    if (bar == std::string::npos) bar = text.size();
    std::string piece = _trim(text.substr(start, bar - start));
    if (!piece.empty()) lines.push_back(piece);
    start = bar + 1;
  }
  return lines;
}

bool show_time_on_invoice(const Json& settings) {
  // The first key present decides, even if its value reads as false; later keys are then ignored.
  // Time is shown by default only when none of them exists.
  for (const char* key :
       {"show_time_on_invoice", "show_invoice_time", "invoice_time", "show_time"}) {
    if (_has(settings, key)) return _flag_value(_get(settings, key));
  }
  return true;
}

bool show_mrp_on_invoice(const Json& settings) {
  return _flag_value(_get(settings, "show_mrp_on_invoice"));
}

// A colon is taken as the sign of a time. With sold_at "2024-03-05" and saledate "2024-03-05
// 14:07" the second is chosen; if neither has a time, sold_at goes first.
std::string pick_datetime_source(const Json& payload) {
  const std::string sold_at = _first_text({&_get(payload, "sold_at")});
  const std::string saledate = _first_text({&_get(payload, "saledate")});
  for (const std::string* c : {&sold_at, &saledate}) {
    if (!c->empty() && c->find(':') != std::string::npos) return *c;
  }
  return !sold_at.empty() ? sold_at : saledate;
}

std::string format_datetime(const std::string& raw) {
  const std::string text = _trim(raw);
  if (text.empty()) return {};
  // 19 characters hold a full date and time with seconds. "2024-03-05T14:07:09.123Z" loses its
  // fraction and zone and becomes "05/03/2024 14:07", without any shift between time zones.
  const std::string head = text.substr(0, 19);
  static const char* const patterns[] = {"Y-m-dTH:M:S", "Y-m-d H:M:S", "Y-m-dTH:M", "Y-m-d H:M",
                                         "d-m-Y H:M:S", "d/m/Y H:M:S", "d-m-Y H:M", "d/m/Y H:M",
                                         "Y-m-d",       "d-m-Y",       "d/m/Y"};
  // Patterns that do not start with the year read the day first, so "05/03/2024" is 5 March.
  for (const char* pattern : patterns) {
    DateParts parts;
    if (!_match(head, pattern, parts)) continue;
    std::string out = _two(parts.day) + "/" + _two(parts.month) + "/" + std::to_string(parts.year);
    if (std::string(pattern).find('H') != std::string::npos) {
      out += " " + _two(parts.hour) + ":" + _two(parts.minute);
    }
    return out;
  }
  // Text that no pattern matches is passed on whole, with each capital T turned into a space.
  std::string out = text;
  std::replace(out.begin(), out.end(), 'T', ' ');
  return out;
}

ReceiptMeta invoice_meta(const Json& payload, const Json& session, const Json& settings) {
  const Json& p = _map(payload);
  ReceiptMeta meta;
  meta.invoice_no = _first_text({&_get(p, "invoice_no"), &_get(p, "offline_no")});

  std::string date = format_datetime(pick_datetime_source(p));
  if (show_time_on_invoice(settings)) {
    // A date without a time gets the clock's current time, and an empty one also today's date. The
    // colon test works because formatted dates contain one only in the time.
    if (date.find(':') == std::string::npos) {
      const QDateTime now = Clock::current().now();
      if (date.empty()) date = now.toString("dd/MM/yyyy").toStdString();
      date += " " + now.toString("HH:mm").toStdString();
    }
  } else {
    // Keeps what stands before the first space; without a space, find returns npos and the whole
    // text stays.
    date = date.substr(0, date.find(' '));
  }
  meta.date = date;
  meta.customer_name =
      _first_text({&_get(p, "customer_text"), &_get(p, "cash_customer_name")}, "Cash");
  meta.customer_phone = _first_text({&_get(p, "cash_customer_phone")});
  meta.area = _first_text({&_get(p, "area_name")});
  meta.booker = _first_text({&_get(p, "booker_name")});
  // Names stored with the sale come before the session's user, who may be someone else when a
  // receipt is printed again.
  meta.cashier =
      _first_text({&_get(p, "saleman_name"), &_get(p, "cashier_name"), &_get(p, "created_by_name"),
                   &_get(p, "username"), &_get(session, "username")});
  return meta;
}

// With packs, the text is boxes, a dot, then pieces, not a decimal number: 2.5 boxes of 12 give 2
// boxes and 0.5 * 12 = 6 pieces, so "2.6".
std::string display_quantity(double qty, double pcs, double pack_size) {
  if (pack_size > 1) {
    const double boxes = std::trunc(qty);
    // Rounding removes the floating-point residue of the fraction, so that the comparison with
    // zero below is exact.
    double pieces = round_to(pcs, 0) + round_to((qty - boxes) * pack_size, 0);
    if (pieces == 0) return format_fixed(boxes, 0);
    if (boxes > 0 && pieces > 0) return format_fixed(boxes, 0) + "." + format_fixed(pieces, 0);
    // A return: the sign is written once, in front ("-2.6", "-0.6"). Boxes and pieces of
    // opposite signs are first netted into whole boxes and the pieces left over.
    double whole = boxes;
    // For -2 boxes and 6 pieces at 12 a box, net is -24 + 6 = -18, whole becomes -1 and pieces -18
    // + 12 = -6, which prints as "-1.6".
    if ((boxes > 0 && pieces < 0) || (boxes < 0 && pieces > 0)) {
      const double net = boxes * pack_size + pieces;
      whole = std::trunc(net / pack_size);
      pieces = net - whole * pack_size;
      if (net == 0) return "0";
    }
    // Both parts are tested because whole may be 0, which carries no sign. A sale of less than one
    // box also gets here and prints as "0.6".
    const bool negative = whole < 0 || pieces < 0;
    const std::string sign = negative ? "-" : "";
    whole = std::fabs(whole);
    pieces = std::fabs(pieces);
    if (pieces == 0) return sign + format_fixed(whole, 0);
    return sign + format_fixed(whole, 0) + "." + format_fixed(pieces, 0);
  }
  return general_form(qty);
}

NormalizedItems normalize_items(const Json& payload) {
  NormalizedItems out;
  const Json& products = _get(payload, "products");
  if (!products.is_array()) return out;
  for (const Json& line : products) {
    const double qty = receipt_num(_get(line, "qty"));
    const double pcs = receipt_num(_get(line, "pcs"));
    // A missing pack size counts as 1, and so does a zero, which would otherwise be a divisor
    // below.
    double pack = receipt_num(_get(line, "p_per_pack"), 1.0);
    if (pack == 0) pack = 1.0;
    // Units are measured in packs: 2 boxes and 6 pieces of 12 make 2.5. The savings and the total
    // quantity are built on this value, not on the display text.
    const double units = qty + pcs / pack;
    ReceiptLine item;
    item.name = _first_text({&_get(line, "name"), &_get(line, "code")});
    item.qty = display_quantity(qty, pcs, pack);
    item.price = receipt_num(_get(line, "price"));
    item.total = receipt_num(_get(line, "total"));
    item.mrp = receipt_num(_get(line, "fbr_mrp"));
    item.units = units;
    out.items.push_back(std::move(item));
    out.line_count += 1;
    out.total_units += units;
  }
  return out;
}

// The grand total is taken from the payload as it stands; only the subtotal and the change are
// worked out here when needed.
ReceiptTotals compute_totals(const Json& payload) {
  const Json& p = _map(payload);
  ReceiptTotals t;
  double subtotal = receipt_num(_get(p, "sub_total"));
  // A missing or zero subtotal is rebuilt from the totals of the product lines.
  if (subtotal == 0) {
    subtotal = 0;
    const Json& products = _get(p, "products");
    if (products.is_array()) {
      for (const Json& line : products) subtotal += receipt_num(_get(line, "total"));
    }
  }
  t.subtotal = subtotal;
  t.discount = receipt_num(_get(p, "flat_discount"));
  t.transport = receipt_num(_get(p, "transport_charges"));
  t.other = receipt_num(_get(p, "other_charges"));
  t.tax_pct = receipt_num(_get(p, "flat_sale_tax"));
  const double grand = receipt_num(_get(p, "grand_total"));
  t.grand = grand;
  const Json& type_value = _get(p, "saletype");
  const std::string saletype = type_value.is_null() ? "cash" : _text(type_value);
  t.is_credit = saletype == "credit" || saletype == "credit_return";
  t.previous = receipt_num(_get(p, "previous_balance"));
  bool has_paid = false;
  double paid = 0;
  // The order is the priority. Unlike _first_text, this stops at the first value that is not null,
  // so a stored 0 counts as an amount paid and hides the later keys.
  for (const char* key : {"total_received_all", "amount_transaction", "received_amount",
                          "cash_change", "paid_amount"}) {
    const Json& v = _get(p, key);
    if (!v.is_null()) {
      paid = receipt_num(v);
      has_paid = true;
      break;
    }
  }
  if (has_paid) t.paid = paid;
  const Json& change = _get(p, "change");
  // A stored change wins. Otherwise 500 paid on 620.50 gives -120.50, and payment_rows shows the
  // negative value as a balance. Without a payment, change stays unset and its row is left out.
  if (!change.is_null()) {
    t.change = receipt_num(change);
  } else if (has_paid && paid > 0) {
    t.change = round_places(paid - grand, 2);
  }
  return t;
}

std::vector<TotalRow> total_rows(const ReceiptTotals& t) {
  std::vector<TotalRow> rows;
  rows.push_back({"Sub Total", receipt_amount(t.subtotal, 2)});
  const std::pair<const char*, double> extras[] = {
      {"Discount", t.discount}, {"Transport", t.transport}, {"Other", t.other}};
  for (const auto& [label, amount] : extras) {
    if (amount != 0) rows.push_back({label, receipt_amount(amount, 2)});
  }
  if (t.tax_pct != 0) rows.push_back({"Tax", receipt_amount(t.tax_pct, 0) + "%"});
  // A credit sale with an earlier balance prints both parts before their sum: 500 for the invoice
  // and 200 previous give a grand total of 700. The last flag marks the row the builder sets in
  // large type.
  if (t.is_credit && t.previous != 0) {
    rows.push_back({"Invoice Total", receipt_amount(t.grand, 2), true});
    rows.push_back({"Previous", receipt_amount(t.previous, 2)});
    rows.push_back({"GRAND TOTAL", receipt_amount(t.grand + t.previous, 2), true, true});
  } else {
    rows.push_back({"GRAND TOTAL", receipt_amount(t.grand, 2), true, true});
  }
  return rows;
}

std::vector<Tender> sale_tenders(const Json& payload) {
  std::vector<Tender> out;
  const Json& payments = _get(payload, "bank_payments");
  if (!payments.is_array()) return out;
  for (const Json& p : payments) {
    Tender t;
    t.bank_id = static_cast<long long>(receipt_num(_get(p, "bank_id")));
    t.amount = receipt_num(_get(p, "amount"));
    t.account = _trim(_first_text({&_get(p, "bank_name")}));
    // A tender without a usable name is still identified by its id, as in "Account #3".
    if (t.account.empty()) t.account = "Account #" + std::to_string(t.bank_id);
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<PaymentRow> payment_rows(const ReceiptTotals& t, const std::vector<Tender>& tenders) {
  std::vector<PaymentRow> rows;
  if (t.paid) rows.push_back({"Paid", receipt_amount(*t.paid, 2), true});
  for (const Tender& tender : tenders) {
    if (tender.amount != 0)
      rows.push_back({"  " + tender.account, receipt_amount(tender.amount, 2), false});
  }
  if (t.change) {
    double left = *t.change;
    // On credit the earlier balance is owed too, so it is taken off: a change of 100 with 300
    // previous leaves -200, shown as "Balance" 200.00.
    if (t.is_credit) left -= t.previous;
    // Rounding before the sign test keeps a residue such as -0.001 from being labelled a balance.
    left = round_places(left, 2);
    rows.push_back({left < 0 ? "Balance" : "Change", receipt_amount(std::fabs(left), 2), true});
  }
  return rows;
}

std::vector<PaymentRow> payment_rows(const Json& payload) {
  return payment_rows(compute_totals(payload), sale_tenders(payload));
}

// Works on its own copy of the payload, so the caller's stays unchanged. Bank names already
// present are kept; the others are looked up by id, and an id without a match stays unnamed.
Json receipt_copy(Json payload, const std::vector<Account>& banks, bool reprint) {
  // Setting a key at the end needs an object, so any other kind of value is replaced by an empty
  // one.
  if (!payload.is_object()) payload = Json::object();
  auto payments = payload.find("bank_payments");
  if (payments != payload.end() && payments->is_array()) {
    for (Json& p : *payments) {
      if (!p.is_object() || _is_set(_get(p, "bank_name"))) continue;
      const double id = receipt_num(_get(p, "bank_id"));
      for (const Account& bank : banks) {
        // The payload's id was read as a double, so the account's id is converted for the
        // comparison.
        if (static_cast<double>(bank.id) == id && !bank.name.empty()) {
          p["bank_name"] = bank.name;
          break;
        }
      }
    }
  }
  if (reprint) payload["reprint"] = true;
  return payload;
}

std::string copy_mark(const Json& payload) {
  return _flag_value(_get(payload, "reprint")) ? "REPRINT" : "";
}

// Lines without an MRP are skipped. An MRP of 120 sold at 100 for 2.5 units adds 50, while a price
// above the MRP lowers the sum.
double mrp_savings(const std::vector<ReceiptLine>& items) {
  double total = 0;
  for (const ReceiptLine& item : items) {
    if (item.mrp <= 0) continue;
    total += (item.mrp - item.price) * item.units;
  }
  return round_places(total, 2);
}

std::string savings_text(double amount) {
  // Amounts within half a hundredth of a whole number drop the decimals: 50.004 gives "50", 49.5
  // gives "49.50".
  if (std::fabs(amount - std::round(amount)) < 0.005) return grouped_fixed(amount, 0);
  return grouped_fixed(amount, 2);
}

bool is_return_invoice(const Json& payload) {
  const std::string type = _text(_get(payload, "saletype"));
  const std::string suffix = "_return";
  // The size test has to come first: for "cash" the subtraction of unsigned sizes would wrap
  // around to a position past the end.
  return type.size() >= suffix.size() &&
         type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Null and blank text format as zero with the requested decimals, while other values that are not
// numbers give a bare "0".
std::string receipt_amount(const Json& value, int decimals) {
  if (value.is_null()) return grouped_fixed(0, decimals);
  if (value.is_string() && _trim(value.get<std::string>()).empty())
    return grouped_fixed(0, decimals);
  if (!receipt_is_number(value)) return "0";
  return grouped_fixed(receipt_num(value), decimals);
}

std::string receipt_amount(double value, int decimals) { return grouped_fixed(value, decimals); }

std::string pad_row(const std::string& left, const std::string& right, int width) {
  // At width 32, "Paid" and "1,250.00" leave 32 - 4 - 8 = 20 spaces. At least one space stays, so
  // two long texts make a row wider than `width`.
  const int gap = std::max(1, width - utf8_length(left) - utf8_length(right));
  return left + std::string(static_cast<std::size_t>(gap), ' ') + right;
}

Receipt read_receipt(const Json& payload, const Json& session, const Json& settings,
                     const Json& shop) {
  Receipt r;
  r.shop = resolve_shop_identity(session, settings, shop);
  r.meta = invoice_meta(payload, session, settings);
  r.copy_mark = copy_mark(payload);
  r.items = normalize_items(payload);
  r.show_mrp = show_mrp_on_invoice(settings);
  const ReceiptTotals totals = compute_totals(payload);
  r.totals = total_rows(totals);
  r.payments = payment_rows(totals, sale_tenders(payload));
  // Savings are worked out only when the MRP is printed and the sale is not a return.
  if (r.show_mrp && !is_return_invoice(payload)) r.savings = mrp_savings(r.items.items);
  const Json& remarks = _get(payload, "payment_remarks");
  // Remarks of any other JSON type are ignored, not converted to text.
  if (remarks.is_string()) r.remarks = remarks.get<std::string>();
  r.footer = split_footer_lines(resolve_footer_text(shop, settings));
  return r;
}

}  // namespace kova
