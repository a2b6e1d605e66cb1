#include "printing/receipt_builder.h"

#include <QDir>
#include <algorithm>
#include <cmath>

#include "printing/cp437.h"
#include "printing/escpos_commands.h"
#include "printing/logo_raster.h"
#include "printing/receipt_text.h"

namespace kova {
namespace {

const char HLINE = '\xC4';
const char VLINE = '\xB3';

std::string _str(const Json& m, const char* key) {
  if (!m.is_object()) return {};
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double _dbl(const Json& m, const char* key) {
  if (!m.is_object()) return 0.0;
  auto it = m.find(key);
  return it != m.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string _cell(const std::string& cp_text, const ReceiptBuilder::Column& col) {
  const std::string cut = cp_text.substr(0, static_cast<std::size_t>(std::max(0, col.width)));
  if (col.align == 'r') return right_text(cut, col.width);
  if (col.align == 'c') return center_text(cut, col.width);
  return left_text(cut, col.width);
}

}  // namespace

int _dots_for_width(int width) { return width >= PAPER_80MM_CHARS ? WIDTH_DOTS_80MM : WIDTH_DOTS_58MM; }

int chars_for_paper_width(int paper_width_mm) { return paper_width_mm == 58 ? PAPER_58MM_CHARS : PAPER_80MM_CHARS; }

std::string _default_logo_path() { return QDir::current().absoluteFilePath("logo.png").toStdString(); }

ReceiptBuilder::ReceiptBuilder(int width) : _buf(escpos::INIT_PRINTER), _width(width) {}

std::vector<ReceiptBuilder::Column> ReceiptBuilder::columns() const {
  const bool narrow = _width <= PAPER_58MM_CHARS + 2;
  std::vector<Column> cols;
  if (!(narrow && _show_mrp)) cols.push_back({"sn", "Sn", 'c', narrow ? 2 : 3});
  cols.push_back({"name", "Name", 'l', 0});
  cols.push_back({"qty", "Qty", 'c', narrow ? 3 : 4});
  cols.push_back({"price", "Price", 'r', narrow ? (_show_mrp ? 5 : 6) : 7});
  if (_show_mrp) cols.push_back({"mrp", "MRP", 'r', narrow ? 5 : 7});
  cols.push_back({"amt", "Amt", 'r', narrow ? 6 : 8});
  int others = 0;
  for (const auto& c : cols) others += c.width;
  const int name_width = _width - static_cast<int>(cols.size() + 1) - others;
  for (auto& c : cols) {
    if (c.key == "name") c.width = std::max(6, name_width);
  }
  return cols;
}

void ReceiptBuilder::_line(const std::string& utf8) { _line_cp(encode_cp437(utf8)); }

void ReceiptBuilder::_line_cp(const std::string& bytes) {
  _buf += bytes;
  _buf.push_back('\n');
}

void ReceiptBuilder::_separator() { _line_cp(std::string(static_cast<std::size_t>(std::max(0, _width)), HLINE)); }

void ReceiptBuilder::_border(const char* left, const char* middle, const char* right) {
  std::string line(left);
  for (std::size_t i = 0; i < _cols.size(); ++i) {
    if (i > 0) line += middle;
    line += std::string(static_cast<std::size_t>(_cols[i].width), HLINE);
  }
  line += right;
  _line_cp(line);
}

void ReceiptBuilder::_row(const std::vector<std::string>& cells_utf8, bool bold, bool reverse) {
  std::string line(1, VLINE);
  for (std::size_t i = 0; i < _cols.size(); ++i) {
    if (i > 0) line.push_back(VLINE);
    line += _cell(i < cells_utf8.size() ? encode_cp437(cells_utf8[i]) : std::string(), _cols[i]);
  }
  line.push_back(VLINE);
  if (reverse) _raw(escpos::REVERSE_ON);
  if (bold) _raw(escpos::BOLD_ON);
  _line_cp(line);
  if (bold) _raw(escpos::BOLD_OFF);
  if (reverse) _raw(escpos::REVERSE_OFF);
}

void ReceiptBuilder::_label(const std::string& label, const std::string& value, bool bold) {
  if (bold) _raw(escpos::BOLD_ON);
  _line(_pad_row(label, value, _width));
  if (bold) _raw(escpos::BOLD_OFF);
}

void ReceiptBuilder::_grand(const std::string& label, const std::string& value) {
  _separator();
  _raw(escpos::REVERSE_ON + escpos::BOLD_ON + escpos::TEXT_DOUBLE_HEIGHT);
  _line(_pad_row(label, value, _width));
  _raw(escpos::TEXT_NORMAL + escpos::BOLD_OFF + escpos::REVERSE_OFF);
  _separator();
}

void ReceiptBuilder::logo(const std::string& path) {
  const int max_width = static_cast<int>(_dots_for_width(_width) * LOGO_WIDTH_FRACTION);
  const std::string raster = _image_to_escpos(path, max_width, LOGO_MAX_HEIGHT_DOTS);
  if (raster.empty()) return;
  _raw(escpos::ALIGN_CENTER);
  _raw(raster);
  _line_cp("");
  _raw(escpos::ALIGN_LEFT);
}

void ReceiptBuilder::header(const ShopIdentity& shop) {
  _raw(escpos::ALIGN_CENTER + escpos::BOLD_ON);
  const std::string name = encode_cp437(upper_case(trim_text(shop.name)));
  if (name.empty()) {
    _line_cp("");
  } else {
    for (const auto& l : wrap_words(name, _width)) _line_cp(l);
  }
  _raw(escpos::BOLD_OFF);
  if (!shop.address.empty()) _line(shop.address);
  std::string phones;
  for (const std::string* p : {&shop.phone_1, &shop.phone_2}) {
    if (p->empty()) continue;
    if (!phones.empty()) phones += " / ";
    phones += *p;
  }
  if (!phones.empty()) {
    _raw(escpos::BOLD_ON);
    _line(phones);
    _raw(escpos::BOLD_OFF);
  }
  _raw(escpos::ALIGN_LEFT);
  _separator();
}

void ReceiptBuilder::meta(const Json& meta) {
  _raw(escpos::BOLD_ON);
  const std::string left = "Invoice: " + _str(meta, "invoice_no");
  const std::string right = _str(meta, "date");
  if (utf8_length(left) + 1 + utf8_length(right) <= _width) {
    _line(_pad_row(left, right, _width));
  } else {
    _line(left);
    _line_cp(right_text(encode_cp437(right), _width));
  }
  _raw(escpos::BOLD_OFF);
  std::string customer = "Customer: " + _str(meta, "customer_name");
  if (!_str(meta, "customer_phone").empty()) customer += "  " + _str(meta, "customer_phone");
  _line(customer);
  if (!_str(meta, "cashier").empty()) _line("Cashier: " + _str(meta, "cashier"));
  std::string area;
  if (!_str(meta, "area").empty()) area = "Area: " + _str(meta, "area");
  if (!_str(meta, "booker").empty()) area += (area.empty() ? "" : "  ") + ("SP: " + _str(meta, "booker"));
  if (!area.empty()) _line(area);
}

void ReceiptBuilder::items_header() {
  _cols = columns();
  _border("\xDA", "\xC2", "\xBF");
  std::vector<std::string> headings;
  for (const auto& c : _cols) headings.push_back(c.heading);
  _row(headings, true, true);
  _border("\xC3", "\xC5", "\xB4");
}

void ReceiptBuilder::item(int number, const Json& item, bool last) {
  if (_cols.empty()) _cols = columns();
  int name_width = 6;
  for (const auto& c : _cols) {
    if (c.key == "name") name_width = c.width;
  }
  const std::string name = title_case(trim_text(_str(item, "name")));
  std::vector<std::string> name_lines;
  const std::string name_cp = encode_cp437(name);
  if (static_cast<int>(name_cp.size()) > name_width) {
    name_lines = wrap_words(name_cp, name_width);
  }
  if (name_lines.empty()) name_lines.push_back(name_cp);

  const double mrp = _dbl(item, "mrp");
  std::vector<std::string> cells;
  std::vector<std::string> blank;
  for (const auto& c : _cols) {
    blank.emplace_back();
    if (c.key == "sn") cells.push_back(std::to_string(number));
    else if (c.key == "name") cells.emplace_back();
    else if (c.key == "qty") cells.push_back(_str(item, "qty"));
    else if (c.key == "price") cells.push_back(_fmt(_dbl(item, "price"), 0));
    else if (c.key == "mrp") cells.push_back(mrp > 0 ? _fmt(mrp, 0) : "-");
    else cells.push_back(_fmt(_dbl(item, "total"), 0));
  }
  // Name lines are already code page 437; their cells hold bytes that encode to themselves
  // only for ASCII, so rows are assembled here from encoded cells.
  for (std::size_t n = 0; n < name_lines.size(); ++n) {
    std::string line(1, VLINE);
    for (std::size_t i = 0; i < _cols.size(); ++i) {
      if (i > 0) line.push_back(VLINE);
      std::string text;
      if (_cols[i].key == "name") text = name_lines[n];
      else if (n == 0) text = encode_cp437(cells[i]);
      line += _cell(text, _cols[i]);
    }
    line.push_back(VLINE);
    _raw(escpos::BOLD_ON);
    _line_cp(line);
    _raw(escpos::BOLD_OFF);
  }
  if (!last) _border("\xC3", "\xC5", "\xB4");
}

void ReceiptBuilder::items_footer() {
  if (_cols.empty()) _cols = columns();
  _border("\xC0", "\xC1", "\xD9");
}

void ReceiptBuilder::qty_summary(int line_count, double total_units) {
  const std::string units = total_units == std::floor(total_units) ? _fmt(total_units, 0) : _fmt(total_units, 2);
  _raw(escpos::ALIGN_CENTER);
  _line("Total Qty: " + std::to_string(line_count) + "   |   Total Units: " + units);
  _raw(escpos::ALIGN_LEFT);
}

void ReceiptBuilder::totals(const Json& t) {
  _separator();
  _label("Sub Total", _fmt(_dbl(t, "subtotal"), 2), false);
  const std::pair<const char*, const char*> extras[] = {
      {"Discount", "discount"}, {"Transport", "transport"}, {"Other", "other"}};
  for (const auto& [label, key] : extras) {
    if (_dbl(t, key) != 0) _label(label, _fmt(_dbl(t, key), 2), false);
  }
  if (_dbl(t, "tax_pct") != 0) _label("Tax", _fmt(_dbl(t, "tax_pct"), 0) + "%", false);
  const double grand = _dbl(t, "grand");
  const double previous = _dbl(t, "previous");
  const bool is_credit = t.is_object() && t.value("is_credit", false);
  if (is_credit && previous != 0) {
    _label("Invoice Total", _fmt(grand, 2), true);
    _label("Previous", _fmt(previous, 2), false);
    _grand("GRAND TOTAL", _fmt(grand + previous, 2));
  } else {
    _grand("GRAND TOTAL", _fmt(grand, 2));
  }
  if (t.is_object() && t.contains("paid")) _label("Paid", _fmt(_dbl(t, "paid"), 2), true);
  if (t.is_object() && t.contains("change")) _label("Change / Remaining", _fmt(_dbl(t, "change"), 2), true);
}

void ReceiptBuilder::saved(double amount) {
  _separator();
  _raw(escpos::ALIGN_CENTER + escpos::BOLD_ON + escpos::TEXT_DOUBLE_HEIGHT);
  _line("You Saved " + savings_text(amount));
  _raw(escpos::TEXT_NORMAL + escpos::BOLD_OFF + escpos::ALIGN_LEFT);
}

void ReceiptBuilder::footer(const std::string& remarks, const std::vector<std::string>& footer_lines) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= remarks.size()) {
    auto nl = remarks.find_first_of("\r\n", start);
    if (nl == std::string::npos) nl = remarks.size();
    const std::string piece = trim_text(remarks.substr(start, nl - start));
    if (!piece.empty()) pieces.push_back(piece);
    start = nl + 1;
  }
  for (const auto& f : footer_lines) {
    const std::string piece = trim_text(f);
    if (!piece.empty()) pieces.push_back(piece);
  }
  if (pieces.empty()) return;
  _separator();
  for (const auto& p : pieces) {
    for (const auto& l : wrap_words(encode_cp437(p), _width)) _line_cp(l);
  }
}

void ReceiptBuilder::barcode(const std::string& invoice_no) {
  std::string digits;
  for (char c : invoice_no) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  if (digits.size() < 2) return;
  digits = digits.substr(0, 255);
  _separator();
  _raw(escpos::ALIGN_CENTER + escpos::HRI_NONE + escpos::BARCODE_H(50) + escpos::BARCODE_W(2));
  _raw(std::string("\x1d\x6b\x49", 3));
  _buf.push_back(static_cast<char>(digits.size()));
  _raw(digits);
  _buf.push_back('\n');
  _raw(escpos::BOLD_ON);
  _line(invoice_no);
  _raw(escpos::BOLD_OFF + escpos::ALIGN_LEFT);
}

std::string ReceiptBuilder::finish(bool cut, int feed) {
  if (feed > 0) _raw(escpos::FEED_LINES(feed));
  if (cut) _raw(escpos::CUT_PAPER);
  return _buf;
}

std::string build_receipt(const Json& payload, const Json& session, const Json& settings, int width,
                          const std::optional<std::string>& logo_path, const Json& shop) {
  ReceiptBuilder b(width);
  b.set_show_mrp(show_mrp_on_invoice(settings));
  const std::string logo = logo_path ? *logo_path : _default_logo_path();
  if (!logo.empty()) b.logo(logo);
  b.header(resolve_shop_identity(session, settings, shop));
  const Json meta = invoice_meta(payload, session, settings);
  b.meta(meta);
  const NormalizedItems items = normalize_items(payload);
  b.items_header();
  for (std::size_t i = 0; i < items.items.size(); ++i) {
    b.item(static_cast<int>(i) + 1, items.items[i], i + 1 == items.items.size());
  }
  b.items_footer();
  b.qty_summary(items.line_count, items.total_units);
  b.totals(compute_totals(payload));
  if (b.show_mrp() && !is_return_invoice(payload)) {
    const double savings = mrp_savings(items.items);
    if (savings > 0) b.saved(savings);
  }
  std::string remarks;
  if (payload.is_object() && payload.contains("payment_remarks") && payload["payment_remarks"].is_string()) {
    remarks = payload["payment_remarks"].get<std::string>();
  }
  b.footer(remarks, split_footer_lines(resolve_footer_text(shop, settings)));
  b.barcode(meta.value("invoice_no", ""));
  return b.finish();
}

}  // namespace kova
