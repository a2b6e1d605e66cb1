/*
 * Builds the plain-text slips of a restaurant order: the kitchen ticket, the pre-bill and the
 * final receipt. The build_ functions turn JSON into slip structs, a width in characters and a
 * print time, then hand these to the matching _text function. That function collects finished
 * lines in a vector, laid out by a SlipWriter, and _join turns them into one string. The final
 * receipt is the pre-bill's lines with the title swapped and a payment block inserted, both places
 * found by comparing whole lines, so the wording of those two lines ties the functions together.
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
  // UTF-32 has one unit per code point, so an accented or non-Latin letter counts once, however
  // many bytes it takes in UTF-8.
  return static_cast<int>(QString::fromStdString(text).toStdU32String().size());
}

// Cuts on code points, so a multi-byte character is never split; a negative count gives empty
// text.
std::string _cut(const std::string& text, int count) {
  const std::u32string codes = QString::fromStdString(text).toStdU32String();
  if (static_cast<int>(codes.size()) <= count) return text;
  return QString::fromStdU32String(codes.substr(0, static_cast<std::size_t>(std::max(0, count))))
      .toStdString();
}

// The tolerance absorbs floating-point residue: 2.9999999 counts as whole and prints as 3, not
// 3.00. A value that is not finite fails the test and goes on to the two-decimal format.
bool _whole(double value) { return std::fabs(value - std::round(value)) < 0.000001; }

// Quantities carry no thousands commas and no trailing zeros: 1200 gives "1200", 2.5 goes through
// "2.50" to "2.5".
std::string _qty(double n) {
  std::string s = _whole(n) ? grouped_unsigned_zero(std::round(n), 0) : grouped_unsigned_zero(n, 2);
  s.erase(std::remove(s.begin(), s.end(), ','), s.end());
  // Zeros are stripped only behind a decimal point; without this test "10" would become "1".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    // 0.001 formats as "0.00", is stripped to "0." and loses its point here, leaving "0".
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Amounts keep their commas, and show two decimals only when there is a fraction: 1500 gives
// "1,500", 99.5 gives "99.50".
std::string _money(double value) {
  return _whole(value) ? grouped_unsigned_zero(std::round(value), 0)
                       : grouped_unsigned_zero(value, 2);
}

// The C locale keeps digits and AM/PM the same on every machine; with AP in the pattern hh is the
// 12-hour clock, so 15:05 prints as 03:05PM.
std::string _stamp(const QDateTime& at) {
  return QLocale::c().toString(at, "yyyy-MM-dd hh:mmAP").toStdString();
}

QDateTime _moment(const std::optional<QDateTime>& at) { return at ? *at : Clock::current().now(); }

// Lays out text for one line width, counted in code points. It holds nothing but that width, so a
// slip's lines can be built in any order.
class SlipWriter {
 public:
  explicit SlipWriter(int width) : _w(width) {}
  int width() const { return _w; }

  std::string centred(const std::string& text) const {
    const int m = _w - _len(text);
    if (m <= 0) return text;
    // An odd space goes to the right, unless the width is odd too: "KOT" in 48 leaves 45 spaces,
    // 22 left and 23 right; in 33 it leaves 30, 15 on each side.
    const int left = m / 2 + ((m % 2 == 1 && _w % 2 == 1) ? 1 : 0);
    return std::string(left, ' ') + text + std::string(m - left, ' ');
  }
  // The right text is kept whole and the left is cut or padded to the room that remains. At width
  // 32 with "x 2" on the right, the left gets 28 characters, then one space, then 3. When the
  // right text nearly fills the line or exceeds it, the left still keeps one character and the
  // line runs over the width.
  std::string columns(const std::string& left, const std::string& right) const {
    const int room = std::max(1, _w - _len(right) - 1);
    std::string cut = _cut(left, room);
    cut += std::string(room - _len(cut), ' ');
    return cut + " " + right;
  }
  // A line whose left text also holds numbers: when the two do not fit side by side,
  // the left text takes a line of its own and the right one goes right-aligned below it,
  // so no number is ever cut.
  std::string whole(const std::string& left, const std::string& right) const {
    if (_len(left) + 1 + _len(right) <= _w) return columns(left, right);
    // Clamped because a right text wider than the line would make this negative, which converts to
    // a huge size below.
    const int pad = std::max(0, _w - _len(right));
    // The result is a single entry holding a line break, so one element of the lines may print as
    // two rows.
    return left + "\n" + std::string(static_cast<std::size_t>(pad), ' ') + right;
  }
  std::string rule(char c = '-') const { return std::string(_w, c); }

 private:
  int _w;
};

std::string _mode_label(const std::string& mode) {
  const std::string type = order_type_of_mode(mode);
  if (!type.empty()) return type;
  if (mode.empty()) return "RESTAURANT";
  return QString::fromStdString(mode).toUpper().toStdString();
}

// The order number wins over the local reference, which is shortened to its first 12 characters;
// with neither, no line is added.
void _identity_line(Lines& out, const SlipWriter& w, const SlipOrder& order) {
  if (!order.order_no.empty()) {
    out.push_back(w.centred("Order #" + order.order_no));
  } else if (!order.local_ref.empty()) {
    out.push_back(w.centred("Ref: " + _cut(order.local_ref, 12)));
  }
}

void _note_line(Lines& out, const SlipItem& item) {
  if (!item.note.empty()) out.push_back("  Note: " + item.note);
}

std::string _name_or_product(const SlipItem& item) {
  return item.name.empty() ? "Product" : item.name;
}

void _order_lines(Lines& out, const SlipOrder& order, const char* time_label, const QDateTime& at) {
  out.push_back("Type: " + _mode_label(order.mode));
  out.push_back("Table: " + (order.table_name.empty() ? std::string("-") : order.table_name));
  out.push_back(time_label + _stamp(at));
  if (!order.remarks.empty()) out.push_back("Remarks: " + order.remarks);
}

std::string _join(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Shared by the pre-bill and the final receipt, so a change here alters both.
Lines _preprint_lines(const SlipOrder& order, const SlipTotals& totals, const ShopIdentity& shop,
                      int width, const QDateTime& at) {
  const SlipWriter w(width);
  Lines out;
  if (!shop.name.empty())
    out.push_back(w.centred(QString::fromStdString(shop.name).toUpper().toStdString()));
  if (!shop.address.empty()) out.push_back(w.centred(shop.address));
  std::string phones;
  for (const std::string* phone : {&shop.phone_1, &shop.phone_2}) {
    if (phone->empty()) continue;
    phones += (phones.empty() ? "" : " / ") + *phone;
  }
  if (!phones.empty()) out.push_back(w.centred(phones));
  out.push_back(w.rule());
  // final_receipt_text searches for exactly this text, padding included; change the wording in
  // both places together.
  out.push_back(w.centred(order.offline ? "OFFLINE PRE-BILL" : "PRE-BILL"));
  _identity_line(out, w, order);
  out.push_back(w.rule());
  _order_lines(out, order, "Date: ", at);
  out.push_back(w.rule());
  out.push_back(w.columns("Item / Qty x Rate", "Total"));
  out.push_back(w.rule());
  for (const SlipItem& item : order.items) {
    out.push_back(_cut(_name_or_product(item), w.width()));
    // The discount is per unit and cannot push a line below zero. The row shows the rate before
    // discount: 3 at 100 with 10 off prints "3 x 100" against 270.
    const double amount = item.qty * std::max(0.0, item.rate - item.discount);
    out.push_back(w.whole(_qty(item.qty) + " x " + _money(item.rate), _money(amount)));
    _note_line(out, item);
  }
  out.push_back(w.rule());
  // The totals are printed as handed in, not summed from the lines above, and these rows appear
  // even when the amount is 0.
  out.push_back(w.whole("Subtotal", _money(totals.subtotal)));
  out.push_back(w.whole("Discount", _money(totals.discount)));
  out.push_back(w.whole("Service", _money(totals.service)));
  out.push_back(w.whole(order.mode == "delivery" ? "Delivery Charges" : "Other Charges",
                        _money(totals.charges)));
  // A percentage in the totals takes precedence over the order's, even when it is 0, which gives
  // the plain "Tax" label. It affects only the label; the amount comes from the totals.
  const double tax_percent = totals.tax_percent ? *totals.tax_percent : order.tax_percent;
  const std::string tax_label =
      tax_percent > 0 ? "Tax (" + _qty(tax_percent) + "%)" : std::string("Tax");
  out.push_back(w.whole(tax_label, _money(totals.tax_amount)));
  out.push_back(w.rule('='));
  out.push_back(w.whole("GRAND TOTAL", _money(totals.grand)));
  out.push_back(w.rule('='));
  const std::string& mode = order.mode;
  if (mode == "delivery" || mode == "takeaway" || mode == "credit") {
    const std::string& name = order.customer_name;
    const std::string& phone = order.customer_phone;
    const std::string& addr = order.customer_address;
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
  // The final receipt inserts its payment block before this line and finds it by its exact text.
  out.push_back(w.centred("Thank you"));
  return out;
}

int _width_of(const Json& paper_width) { return slip_chars(paper_width_mm(paper_width)); }

}  // namespace

// Prints the items passed in, not order.items, so a ticket can carry just part of an order. No
// prices appear.
std::string kot_text(const SlipOrder& order, const std::vector<SlipItem>& items,
                     const std::string& category_name, int width, const QDateTime& printed_at) {
  const SlipWriter w(width);
  // Trimmed first, so a category of only spaces counts as none and gives the plain "Kitchen Copy"
  // ending.
  const std::string category =
      QString::fromStdString(category_name).trimmed().toUpper().toStdString();
  Lines out;
  out.push_back(w.centred("KOT"));
  if (order.offline) out.push_back(w.centred("OFFLINE"));
  _identity_line(out, w, order);
  if (!category.empty()) out.push_back(w.centred(category));
  out.push_back(w.rule());
  _order_lines(out, order, "Time: ", printed_at);
  out.push_back(w.rule());
  if (items.empty()) {
    out.push_back(w.centred("No new items for KOT"));
  } else {
    for (const SlipItem& item : items) {
      // A long name is cut here so that the quantity stays complete on the same row.
      out.push_back(w.columns(_name_or_product(item), "x " + _qty(item.qty)));
      _note_line(out, item);
    }
  }
  out.push_back(w.rule());
  out.push_back(w.centred(category.empty() ? "Kitchen Copy" : "Kitchen Copy - " + category));
  return _join(out);
}

std::string preprint_text(const SlipOrder& order, const SlipTotals& totals,
                          const ShopIdentity& shop, int width, const QDateTime& printed_at) {
  return _join(_preprint_lines(order, totals, shop, width, printed_at));
}

std::string final_receipt_text(const SlipOrder& order, const SlipTotals& totals,
                               const SlipPayment& payment, const ShopIdentity& shop, int width,
                               const QDateTime& printed_at) {
  const SlipWriter w(width);
  Lines lines = _preprint_lines(order, totals, shop, width, printed_at);
  // Must use the same width and offline flag as the pre-bill lines, or the comparison below finds
  // nothing and the title stays PRE-BILL.
  const std::string title = w.centred(order.offline ? "OFFLINE PRE-BILL" : "PRE-BILL");
  for (std::string& line : lines) {
    if (line == title) {
      line = w.centred(order.offline ? "OFFLINE FINAL RECEIPT" : "FINAL RECEIPT");
      break;
    }
  }
  Lines block;
  block.push_back(w.rule());
  block.push_back(w.centred("PAYMENT"));
  if (!payment.bank_name.empty()) block.push_back(w.columns("Tender", payment.bank_name));
  block.push_back(w.whole("Received", _money(payment.received)));
  if (payment.change > 0) block.push_back(w.whole("Change", _money(payment.change)));
  if (payment.due > 0) block.push_back(w.whole("Due", _money(payment.due)));
  // Paid or due follows from the due amount alone, not from comparing what was received with the
  // grand total.
  block.push_back(w.columns("Status", payment.due <= 0 ? "PAID" : "DUE"));
  if (order.offline) block.push_back(w.columns("Sync", "PENDING"));
  block.push_back(w.rule());

  const std::string thanks = w.centred("Thank you");
  auto at = std::find(lines.begin(), lines.end(), thanks);
  // Inserting at the position found puts the block ahead of the thanks, which stays the last line.
  lines.insert(at, block.begin(), block.end());
  return _join(lines);
}

std::string build_kot_text(const Json& order_no, const Json& payload, const Json& items,
                           const std::string& category_name, bool offline,
                           const std::string& local_ref, const Json& paper_width,
                           const std::optional<QDateTime>& printed_at) {
  // Without a print time the current clock is used; passing one makes the text repeatable.
  return kot_text(read_slip_order(order_no, payload, offline, local_ref), read_slip_items(items),
                  category_name, _width_of(paper_width), _moment(printed_at));
}

std::string build_preprint_text(const Json& order_no, const Json& payload, const Json& totals,
                                const Json& shop, bool offline, const std::string& local_ref,
                                const Json& paper_width,
                                const std::optional<QDateTime>& printed_at) {
  return preprint_text(read_slip_order(order_no, payload, offline, local_ref),
                       read_slip_totals(totals), read_slip_shop(shop), _width_of(paper_width),
                       _moment(printed_at));
}

std::string build_final_receipt_text(const Json& order_no, const Json& payload, const Json& totals,
                                     const Json& payment, const Json& shop, bool offline,
                                     const std::string& local_ref, const Json& paper_width,
                                     const std::optional<QDateTime>& printed_at) {
  return final_receipt_text(read_slip_order(order_no, payload, offline, local_ref),
                            read_slip_totals(totals), read_slip_payment(payment),
                            read_slip_shop(shop), _width_of(paper_width), _moment(printed_at));
}

}  // namespace kova
