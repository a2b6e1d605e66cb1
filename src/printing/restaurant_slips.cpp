/*
 * Turns order JSON into plain multi-line text for kitchen tickets, pre-bills and final receipts.
 * Each builder takes its width from the paper setting, collects lines with SlipWriter's help and
 * joins them with newlines. Payload fields are read through _member and the helpers over it, so
 * absent ones become blanks, zeros or default words instead of errors. The final receipt is the
 * pre-bill's list of lines with the title swapped and a payment block inserted, so it relies on
 * the exact title and closing text made by _preprint_lines. Totals are printed as given; only the
 * line amounts are computed here.
 */
#include "printing/restaurant_slips.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/clock.h"
#include "core/order_keys.h"
#include "core/print_settings.h"
#include "printing/receipt_numbers.h"

namespace kova {
namespace {

using Lines = std::vector<std::string>;

// Widths count characters (code points), not bytes.
int _len(const std::string& text) {
  // UTF-32 has one unit per code point, so an accented letter stored as two UTF-8 bytes counts as
  // 1 and columns stay aligned.
  return static_cast<int>(QString::fromStdString(text).toStdU32String().size());
}

std::string _cut(const std::string& text, int count) {
  const std::u32string codes = QString::fromStdString(text).toStdU32String();
  if (static_cast<int>(codes.size()) <= count) return text;
  // Cutting the decoded form cannot split a multi-byte character; a negative count gives empty
  // text.
  return QString::fromStdU32String(codes.substr(0, static_cast<std::size_t>(std::max(0, count))))
      .toStdString();
}

// Returns a reference into the map, or to one shared null when the map is no object or lacks the
// key. The map must outlive the result, so do not pass a temporary and keep the reference.
const Json& _member(const Json& map, const char* key) {
  static const Json none;
  if (!map.is_object()) return none;
  const auto it = map.find(key);
  return it == map.end() ? none : *it;
}

std::string _text(const Json& value) {
  std::string raw;
  if (value.is_string()) {
    raw = value.get<std::string>();
  } else if (value.is_number_integer()) {
    raw = std::to_string(value.get<long long>());
  } else if (value.is_number()) {
    raw = general_form(value.get<double>());
  } else {
    // Null, booleans, arrays and objects have no printed form and count as blank, which callers
    // treat the same as a missing field.
    return {};
  }
  return QString::fromStdString(raw).trimmed().toStdString();
}

std::string _text_at(const Json& map, const char* key) { return _text(_member(map, key)); }

// The first key when present and not null, else the second, as a number.
double _pair(const Json& map, const char* first, const char* second) {
  const Json& a = _member(map, first);
  // Presence decides, not value: a first key holding 0 wins over a second key holding 50.
  if (!a.is_null()) return receipt_num(a);
  return receipt_num(_member(map, second));
}

// The tolerance absorbs binary noise, so a computed 299.9999999 counts as whole and prints as 300.
bool _whole(double value) { return std::fabs(value - std::round(value)) < 0.000001; }

std::string _qty(const Json& value) {
  const double n = receipt_num(value);
  std::string s = _whole(n) ? grouped_unsigned_zero(std::round(n), 0) : grouped_unsigned_zero(n, 2);
  // Quantities print without grouping: 1250 is formatted as "1,250" and becomes "1250".
  s.erase(std::remove(s.begin(), s.end(), ','), s.end());
  // Zeros are trimmed only behind a decimal point, or 10 would turn into 1. "1.50" becomes "1.5",
  // and 0.001 goes from "0.00" through "0." to "0"; the point stops the loop before the text can
  // run empty.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Whole amounts drop their decimals and others show two: 1250 gives "1,250" and 1250.5 gives
// "1,250.50".
std::string _money(double value) {
  return _whole(value) ? grouped_unsigned_zero(std::round(value), 0)
                       : grouped_unsigned_zero(value, 2);
}

std::string _stamp(const std::optional<QDateTime>& at) {
  const QDateTime moment = at ? *at : Clock::current().now();
  // The C locale keeps digits and the AM/PM mark the same whatever language the system is set to,
  // as in "02:05PM".
  return QLocale::c().toString(moment, "yyyy-MM-dd hh:mmAP").toStdString();
}

// Lays out text for one fixed line width, counted in code points. It holds no other state, so two
// writers of equal width give identical lines, which the final receipt depends on.
class SlipWriter {
 public:
  explicit SlipWriter(int width) : _w(width) {}
  int width() const { return _w; }

  std::string centred(const std::string& text) const {
    const int m = _w - _len(text);
    if (m <= 0) return text;
    // At width 32 "KOT" leaves 29 spaces, 14 left and 15 right; at width 7 "ab" leaves 5, and
    // since both are odd the left side gets 3. Text as wide as the line or wider is returned
    // uncut.
    const int left = m / 2 + ((m % 2 == 1 && _w % 2 == 1) ? 1 : 0);
    return std::string(left, ' ') + text + std::string(m - left, ' ');
  }
  std::string columns(const std::string& left, const std::string& right) const {
    // The right text is never cut. At width 32 with "x 2" on the right, the left field is 28, and
    // 28 + 1 + 3 fills the line. The minimum of 1 keeps the padding count from going negative when
    // the right text is very long.
    const int room = std::max(1, _w - _len(right) - 1);
    std::string cut = _cut(left, room);
    cut += std::string(room - _len(cut), ' ');
    return cut + " " + right;
  }
  // A line whose left text also holds numbers: when the two do not fit side by side,
  // the left text takes a line of its own and the right one goes right-aligned below it,
  // so no number is ever cut.
  std::string whole(const std::string& left, const std::string& right) const {
    // At width 32 a left text of 20 and a right one of 11 just fit; with 12 on the right they
    // split. The split result is a single entry holding a newline, so one entry is not always one
    // printed line.
    if (_len(left) + 1 + _len(right) <= _w) return columns(left, right);
    const int pad = std::max(0, _w - _len(right));
    return left + "\n" + std::string(static_cast<std::size_t>(pad), ' ') + right;
  }
  std::string rule(char c = '-') const { return std::string(_w, c); }

 private:
  int _w;
};

std::string _mode_label(const Json& payload) {
  const std::string mode =
      QString::fromStdString(_text_at(payload, "mode")).toLower().toStdString();
  const std::string type = order_type_of_mode(mode);
  // A mode that order_type_of_mode has no name for is shown in capitals as it came, and a missing
  // one as RESTAURANT.
  if (!type.empty()) return type;
  if (mode.empty()) return "RESTAURANT";
  return QString::fromStdString(mode).toUpper().toStdString();
}

std::string _mode(const Json& payload) {
  return QString::fromStdString(_text_at(payload, "mode")).toLower().toStdString();
}

// Null, blank, 0 and "0" all mean that the order has no number yet, so the slip falls back to the
// local reference.
bool _order_set(const Json& order_no) {
  if (order_no.is_null()) return false;
  if (order_no.is_number()) return receipt_num(order_no) != 0;
  const std::string text = _text(order_no);
  return !text.empty() && text != "0";
}

void _identity_line(Lines& out, const SlipWriter& w, const Json& order_no,
                    const std::string& local_ref) {
  if (_order_set(order_no)) {
    out.push_back(w.centred("Order #" + _text(order_no)));
  } else if (!local_ref.empty()) {
    // The reference is shortened to its first 12 characters; with neither number nor reference the
    // slip has no identity line.
    out.push_back(w.centred("Ref: " + _cut(local_ref, 12)));
  }
}

void _note_line(Lines& out, const Json& item) {
  const std::string note = _text_at(item, "note");
  if (!note.empty()) out.push_back("  Note: " + note);
}

std::string _name_or_product(const Json& item) {
  const std::string name = _text_at(item, "name");
  return name.empty() ? "Product" : name;
}

std::string _join(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Shared by the pre-bill and the final receipt, so a change here shows on both.
Lines _preprint_lines(const Json& order_no, const Json& payload, const Json& totals,
                      const Json& shop, bool offline, const std::string& local_ref,
                      const Json& paper_width, const std::optional<QDateTime>& printed_at) {
  const SlipWriter w(slip_chars(paper_width_mm(paper_width)));
  Lines out;
  std::string shop_name = _text_at(shop, "name");
  if (shop_name.empty()) shop_name = _text_at(shop, "shop_name");
  if (!shop_name.empty())
    out.push_back(w.centred(QString::fromStdString(shop_name).toUpper().toStdString()));
  const std::string address = _text_at(shop, "address");
  if (!address.empty()) out.push_back(w.centred(address));
  std::string phones;
  for (const char* key : {"phone_1", "phone_2"}) {
    const std::string phone = _text_at(shop, key);
    if (phone.empty()) continue;
    phones += (phones.empty() ? "" : " / ") + phone;
  }
  if (!phones.empty()) out.push_back(w.centred(phones));
  out.push_back(w.rule());
  out.push_back(w.centred(offline ? "OFFLINE PRE-BILL" : "PRE-BILL"));
  _identity_line(out, w, order_no, local_ref);
  out.push_back(w.rule());
  out.push_back("Type: " + _mode_label(payload));
  const std::string table = _text_at(payload, "table_name");
  out.push_back("Table: " + (table.empty() ? std::string("-") : table));
  out.push_back("Date: " + _stamp(printed_at));
  const std::string remarks = _text_at(payload, "remarks");
  if (!remarks.empty()) out.push_back("Remarks: " + remarks);
  out.push_back(w.rule());
  out.push_back(w.columns("Item / Qty x Rate", "Total"));
  out.push_back(w.rule());
  const Json& items = _member(payload, "items");
  if (items.is_array()) {
    for (const Json& item : items) {
      // The name has its own line and is cut to the width, which leaves the full next line for
      // quantity, rate and amount.
      out.push_back(_cut(_name_or_product(item), w.width()));
      const double qty = receipt_num(_member(item, "qty"));
      const double rate = receipt_num(_member(item, "rate"));
      const double discount = receipt_num(_member(item, "discount"));
      // The discount is per unit and cannot push the amount below zero: 3 at 100 less 20 gives
      // 240, and a discount of 120 gives 0. The slip shows the rate before discount.
      const double amount = qty * std::max(0.0, rate - discount);
      out.push_back(w.whole(_qty(_member(item, "qty")) + " x " + _money(rate), _money(amount)));
      _note_line(out, item);
    }
  }
  out.push_back(w.rule());
  out.push_back(w.whole("Subtotal", _money(_pair(totals, "subtotal", "sub_total"))));
  out.push_back(w.whole("Discount", _money(_pair(totals, "flat_discount", "discount"))));
  out.push_back(w.whole("Service", _money(receipt_num(_member(totals, "service_amount")))));
  out.push_back(w.whole(_mode(payload) == "delivery" ? "Delivery Charges" : "Other Charges",
                        _money(_pair(totals, "other_charges", "charges"))));
  Json tax_percent = _member(totals, "tax_percent");
  // The fallback supplies only the percentage for the label; the tax amount itself is read from
  // totals alone.
  if (tax_percent.is_null()) tax_percent = _member(_member(payload, "totals"), "tax_percent");
  const std::string tax_label =
      receipt_num(tax_percent) > 0 ? "Tax (" + _qty(tax_percent) + "%)" : std::string("Tax");
  out.push_back(w.whole(tax_label, _money(receipt_num(_member(totals, "tax_amount")))));
  out.push_back(w.rule('='));
  out.push_back(w.whole("GRAND TOTAL", _money(_pair(totals, "grand_total", "net_total"))));
  out.push_back(w.rule('='));
  const std::string mode = _mode(payload);
  // Other modes print no customer block even when the customer fields are filled.
  if (mode == "delivery" || mode == "takeaway" || mode == "credit") {
    const std::string name = _text_at(payload, "customer_name");
    const std::string phone = _text_at(payload, "customer_phone");
    const std::string addr = _text_at(payload, "customer_address");
    // One filled field is enough for the heading, and blank ones are skipped, so a heading never
    // stands alone.
    if (!name.empty() || !phone.empty() || !addr.empty()) {
      out.push_back(w.rule());
      out.push_back(w.centred(mode == "delivery" ? "Delivery Details"
                              : mode == "credit" ? "Credit Customer"
                                                 : "Takeaway Details"));
      if (!name.empty()) out.push_back("Name: " + name);
      if (!phone.empty()) out.push_back("Phone: " + phone);
      if (!addr.empty()) out.push_back("Address: " + addr);
    }
  }
  out.push_back(w.rule());
  out.push_back(w.centred("Thank you"));
  return out;
}

}  // namespace

std::string build_kot_text(const Json& order_no, const Json& payload, const Json& items,
                           const std::string& category_name, bool offline,
                           const std::string& local_ref, const Json& paper_width,
                           const std::optional<QDateTime>& printed_at) {
  const SlipWriter w(slip_chars(paper_width_mm(paper_width)));
  const std::string category =
      QString::fromStdString(category_name).trimmed().toUpper().toStdString();
  Lines out;
  out.push_back(w.centred("KOT"));
  if (offline) out.push_back(w.centred("OFFLINE"));
  _identity_line(out, w, order_no, local_ref);
  if (!category.empty()) out.push_back(w.centred(category));
  out.push_back(w.rule());
  out.push_back("Type: " + _mode_label(payload));
  const std::string table = _text_at(payload, "table_name");
  out.push_back("Table: " + (table.empty() ? std::string("-") : table));
  out.push_back("Time: " + _stamp(printed_at));
  const std::string remarks = _text_at(payload, "remarks");
  if (!remarks.empty()) out.push_back("Remarks: " + remarks);
  out.push_back(w.rule());
  // A missing or malformed list prints the notice, so the ticket still comes out with its header
  // and footer.
  if (!items.is_array() || items.empty()) {
    out.push_back(w.centred("No new items for KOT"));
  } else {
    for (const Json& item : items) {
      // A long name is cut to make room, never the quantity.
      out.push_back(w.columns(_name_or_product(item), "x " + _qty(_member(item, "qty"))));
      _note_line(out, item);
    }
  }
  out.push_back(w.rule());
  out.push_back(w.centred(category.empty() ? "Kitchen Copy" : "Kitchen Copy - " + category));
  return _join(out);
}

std::string build_preprint_text(const Json& order_no, const Json& payload, const Json& totals,
                                const Json& shop, bool offline, const std::string& local_ref,
                                const Json& paper_width,
                                const std::optional<QDateTime>& printed_at) {
  return _join(_preprint_lines(order_no, payload, totals, shop, offline, local_ref, paper_width,
                               printed_at));
}

std::string build_final_receipt_text(const Json& order_no, const Json& payload, const Json& totals,
                                     const Json& payment, const Json& shop, bool offline,
                                     const std::string& local_ref, const Json& paper_width,
                                     const std::optional<QDateTime>& printed_at) {
  const SlipWriter w(slip_chars(paper_width_mm(paper_width)));
  Lines lines =
      _preprint_lines(order_no, payload, totals, shop, offline, local_ref, paper_width, printed_at);
  // The match is on the whole padded line, so wording, width and offline flag must agree with
  // _preprint_lines. If the title is reworded there but not here, the slip keeps its pre-bill
  // heading.
  const std::string title = w.centred(offline ? "OFFLINE PRE-BILL" : "PRE-BILL");
  for (std::string& line : lines) {
    if (line == title) {
      line = w.centred(offline ? "OFFLINE FINAL RECEIPT" : "FINAL RECEIPT");
      break;
    }
  }
  const double received = receipt_num(_member(payment, "received_amount"));
  // A missing or unreadable due amount reads as 0, which drops the Due line and sets the status to
  // PAID.
  const double due = receipt_num(_member(payment, "due_amount"));
  const double change = receipt_num(_member(payment, "change_amount"));
  const std::string bank = _text_at(payment, "bank_name");
  Lines block;
  block.push_back(w.rule());
  block.push_back(w.centred("PAYMENT"));
  if (!bank.empty()) block.push_back(w.columns("Tender", bank));
  block.push_back(w.whole("Received", _money(received)));
  // Change and Due appear only when above zero, while Received is printed even at 0.
  if (change > 0) block.push_back(w.whole("Change", _money(change)));
  if (due > 0) block.push_back(w.whole("Due", _money(due)));
  block.push_back(w.columns("Status", due <= 0 ? "PAID" : "DUE"));
  if (offline) block.push_back(w.columns("Sync", "PENDING"));
  block.push_back(w.rule());

  const std::string thanks = w.centred("Thank you");
  auto at = std::find(lines.begin(), lines.end(), thanks);
  // The block goes in just before the closing line. Were that line not found, the position would
  // be the end of the list and the payment would come last.
  lines.insert(at, block.begin(), block.end());
  return _join(lines);
}

}  // namespace kova
