/*
 * Appends each part of a receipt to one byte buffer, so the order of calls is the order on paper;
 * receipt_bytes holds the full sequence. Text arrives as UTF-8 and goes out as code page 437
 * characters where it fits, and otherwise as a raster image of the line. The item table shares one
 * stored grid plan between its heading, rows and borders, so that plan has to be settled before
 * the first of them is written. Printer commands pass through _raw, which remembers centring and
 * bold so that drawn lines can imitate them.
 */
#include "printing/receipt_builder.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <map>

#include "printing/cp437.h"
#include "printing/escpos_commands.h"
#include "printing/logo_raster.h"
#include "printing/receipt_text.h"
#include "printing/text_raster.h"

namespace kova {
namespace {

// These are code page 437 bytes, so they belong in text that is already encoded and goes to
// _line_cp, not in UTF-8 passed to _line.
const char HLINE = '\xC4';
const char VLINE = '\xB3';

// Takes encoded text, where one byte is one character, so the cut cannot split a character. The
// clamp matters because a negative width converted to size_t would become huge and cut nothing. An
// alignment other than 'r' or 'c' falls to the left.
std::string _cell(const std::string& cp_text, const ReceiptBuilder::Column& col) {
  const std::string cut = cp_text.substr(0, static_cast<std::size_t>(std::max(0, col.width)));
  if (col.align == 'r') return right_text(cut, col.width);
  if (col.align == 'c') return center_text(cut, col.width);
  return left_text(cut, col.width);
}

}  // namespace

// Both plan_items and item take their figures from here, so the widths measured are those of the
// text printed. The keys have to match the ones in columns().
std::map<std::string, std::string> ReceiptBuilder::_number_cells(const ReceiptLine& item) const {
  std::map<std::string, std::string> cells{{"qty", item.qty},
                                           {"price", receipt_amount(item.price, 0)},
                                           {"amt", receipt_amount(item.total, 0)}};
  if (_show_mrp) cells["mrp"] = item.mrp > 0 ? receipt_amount(item.mrp, 0) : "-";
  return cells;
}

// There is no size in between: one character short of PAPER_80MM_CHARS already gives the 58 mm
// head width.
int dots_for_width(int width) {
  return width >= PAPER_80MM_CHARS ? WIDTH_DOTS_80MM : WIDTH_DOTS_58MM;
}

std::string default_logo_path() {
  return QDir::current().absoluteFilePath("logo.png").toStdString();
}

// The buffer opens with the initialise command, which resets the printer's modes; _center and
// _bold start false to match.
ReceiptBuilder::ReceiptBuilder(int width) : _buf(escpos::INIT_PRINTER), _width(width) {}

// The other columns have set widths and the name takes what is left. On a wide 48-character line
// without MRP the others use 3 + 4 + 7 + 8 = 22 and the rules 6, leaving 20 for the name.
std::vector<ReceiptBuilder::Column> ReceiptBuilder::columns() const {
  const bool narrow = _width <= PAPER_58MM_CHARS + 2;
  std::vector<Column> cols;
  // Narrow paper has no room for both serial number and MRP. At 32 characters the MRP layout
  // spends 19 on figures and 6 on rules, leaving 7 for the name; a serial column would take 3 of
  // those.
  if (!(narrow && _show_mrp)) cols.push_back({"sn", "Sn", 'c', narrow ? 2 : 3});
  cols.push_back({"name", "Name", 'l', 0});
  cols.push_back({"qty", "Qty", 'c', narrow ? 3 : 4});
  cols.push_back({"price", "Price", 'r', narrow ? (_show_mrp ? 5 : 6) : 7});
  if (_show_mrp) cols.push_back({"mrp", "MRP", 'r', narrow ? 5 : 7});
  cols.push_back({"amt", "Amt", 'r', narrow ? 6 : 8});
  int others = 0;
  for (const auto& c : cols) others += c.width;
  // Every column has a rule on its left and one more closes the row, hence size + 1.
  const int name_width = _width - static_cast<int>(cols.size() + 1) - others;
  for (auto& c : cols) {
    if (c.key == "name") c.width = std::max(6, name_width);
  }
  return cols;
}

// Image and barcode data are appended to _buf directly instead, because bytes in them that
// happened to equal a command would flip the tracked flags.
void ReceiptBuilder::_raw(const std::string& commands) {
  _buf += commands;
  // The last occurrence wins, as it does on the printer, so one string may hold several commands.
  // With neither command present the flag keeps its value.
  auto last = [&](const std::string& on, const std::string& off, bool& state) {
    const auto at_on = commands.rfind(on);
    const auto at_off = commands.rfind(off);
    if (at_on == std::string::npos && at_off == std::string::npos) return;
    if (at_off == std::string::npos)
      state = true;
    else if (at_on == std::string::npos)
      state = false;
    else
      state = at_on > at_off;
  };
  last(escpos::ALIGN_CENTER, escpos::ALIGN_LEFT, _center);
  last(escpos::BOLD_ON, escpos::BOLD_OFF, _bold);
}

// Text that fits the code page is sent as one line, whatever its length; only drawn text is
// wrapped here. Callers with long encodable text use _wrapped.
void ReceiptBuilder::_line(const std::string& utf8) {
  if (fits_code_page(utf8)) return _line_cp(encode_cp437(utf8));
  for (const std::string& piece : wrap_utf8(utf8, _width)) {
    const std::string blank(static_cast<std::size_t>(std::max(0, _width)), ' ');
    // The span covers the full width, so centring and bold have to be handed over explicitly. An
    // empty image means nothing was drawn, and the piece is then sent as encoded characters.
    const std::string image = raster_line(blank, {{0, _width, piece, _center ? 'c' : 'l'}}, _bold);
    if (image.empty())
      _line_cp(encode_cp437(piece));
    else
      _buf += image;
  }
}

// Encodable text is wrapped by bytes, one per printed column. Other text is wrapped as UTF-8
// first, and _line then decides for each piece, so a piece that fits the code page still prints as
// characters.
void ReceiptBuilder::_wrapped(const std::string& utf8) {
  if (fits_code_page(utf8)) {
    for (const auto& l : wrap_words(encode_cp437(utf8), _width)) _line_cp(l);
    return;
  }
  for (const auto& piece : wrap_utf8(utf8, _width)) _line(piece);
}

void ReceiptBuilder::_line_cp(const std::string& bytes) {
  _buf += bytes;
  _buf.push_back('\n');
}

void ReceiptBuilder::_separator() {
  _line_cp(std::string(static_cast<std::size_t>(std::max(0, _width)), HLINE));
}

// Builds the row as encoded text and notes the cells the code page cannot show. A single such cell
// turns the whole row into one image, which keeps the rules and the neighbouring cells in line
// with it. Missing texts count as empty.
void ReceiptBuilder::_grid_line(const std::vector<Column>& cells,
                                const std::vector<std::string>& texts_utf8, bool bold,
                                bool reverse) {
  std::string line(1, VLINE);
  std::vector<RasterSpan> spans;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line.push_back(VLINE);
    const std::string text = i < texts_utf8.size() ? texts_utf8[i] : std::string();
    // The line's length before the cell is added is the cell's starting column. After a first
    // column of width 3, the second starts at 1 + 3 + 1 = 5.
    if (!fits_code_page(text))
      spans.push_back({static_cast<int>(line.size()), cells[i].width, text, cells[i].align});
    // The cell is filled even when a span will cover it, so that later columns keep their
    // positions and a text version exists if drawing yields nothing.
    line += _cell(encode_cp437(text), cells[i]);
  }
  line.push_back(VLINE);
  if (!spans.empty()) {
    const std::string image = raster_line(line, spans, bold);
    if (!image.empty()) {
      _buf += image;
      return;
    }
  }
  // Bold and reverse are switched off afterwards, not restored, so bold set by a caller does not
  // survive a row printed as text.
  if (reverse) _raw(escpos::REVERSE_ON);
  if (bold) _raw(escpos::BOLD_ON);
  _line_cp(line);
  if (bold) _raw(escpos::BOLD_OFF);
  if (reverse) _raw(escpos::REVERSE_OFF);
}

void ReceiptBuilder::_label(const std::string& label, const std::string& value, bool bold) {
  if (bold) _raw(escpos::BOLD_ON);
  _line(pad_row(label, value, _width));
  if (bold) _raw(escpos::BOLD_OFF);
}

// The size goes back to normal before the closing separator, which would otherwise print at double
// height.
void ReceiptBuilder::_grand(const std::string& label, const std::string& value) {
  _separator();
  _raw(escpos::REVERSE_ON + escpos::BOLD_ON + escpos::TEXT_DOUBLE_HEIGHT);
  _line(pad_row(label, value, _width));
  _raw(escpos::TEXT_NORMAL + escpos::BOLD_OFF + escpos::REVERSE_OFF);
  _separator();
}

void ReceiptBuilder::logo(const std::string& path) {
  // Half the head width: 288 dots on 80 mm paper, 192 on 58 mm.
  const int max_width = static_cast<int>(dots_for_width(_width) * LOGO_WIDTH_FRACTION);
  const std::string raster = image_to_escpos(path, max_width, LOGO_MAX_HEIGHT_DOTS);
  // Leaving before any command is written means a logo that gives no raster leaves no gap on the
  // paper.
  if (raster.empty()) return;
  _raw(escpos::ALIGN_CENTER);
  _buf += raster;
  _line_cp("");
  _raw(escpos::ALIGN_LEFT);
}

// An empty shop name still takes up a blank line, while an empty address or phone takes none.
// Alignment is back to left at the end, which the following sections rely on.
void ReceiptBuilder::header(const ShopIdentity& shop) {
  _raw(escpos::ALIGN_CENTER + escpos::BOLD_ON);
  const std::string name = upper_case(trim_text(shop.name));
  if (name.empty()) {
    _line_cp("");
  } else {
    _wrapped(name);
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

void ReceiptBuilder::meta(const ReceiptMeta& meta) {
  _raw(escpos::BOLD_ON);
  const std::string left = "Invoice: " + meta.invoice_no;
  const std::string right = meta.date;
  // Lengths are counted in characters, plus one for the smallest gap. At width 32, "Invoice:
  // INV-1001" (17) and "05/03/2024 14:07" (16) need 34, so the date moves to its own right-aligned
  // line.
  if (utf8_length(left) + 1 + utf8_length(right) <= _width) {
    _line(pad_row(left, right, _width));
  } else {
    _line(left);
    _line_cp(right_text(encode_cp437(right), _width));
  }
  _raw(escpos::BOLD_OFF);
  std::string customer = "Customer: " + meta.customer_name;
  if (!meta.customer_phone.empty()) customer += "  " + meta.customer_phone;
  _line(customer);
  if (!meta.cashier.empty()) _line("Cashier: " + meta.cashier);
  std::string area;
  if (!meta.area.empty()) area = "Area: " + meta.area;
  if (!meta.booker.empty()) area += (area.empty() ? "" : "  ") + ("SP: " + meta.booker);
  if (!area.empty()) _line(area);
}

// Each need starts at the heading's length and grows to the longest figure: "Qty" needs 3, a
// quantity of "12.6" raises it to 4. Names are not measured, since item wraps them. The MRP flag
// must be set before this, because both columns() and _number_cells read it.
void ReceiptBuilder::plan_items(const std::vector<ReceiptLine>& items) {
  const std::vector<Column> base = columns();
  std::map<std::string, int> needs;
  for (const auto& c : base) needs[c.key] = utf8_length(c.heading);
  for (const ReceiptLine& item : items) {
    for (const auto& [key, text] : _number_cells(item))
      needs[key] = std::max(needs[key], utf8_length(text));
  }
  _plan = plan_grid(base, needs, _width);
}

void ReceiptBuilder::items_header() {
  // Without a plan the headings alone decide the widths. That plan then stays for the rows, as
  // item plans only when none exists.
  if (_plan.lines.empty()) plan_items({});
  const auto& lines = _plan.lines;
  // The arguments are the grid lines above and below the border; null marks the outer edge of the
  // table.
  _line_cp(grid_border(nullptr, &lines.front(), _width));
  for (const auto& line : lines) {
    std::vector<std::string> headings;
    for (const auto& c : line) headings.push_back(c.heading);
    _grid_line(line, headings, true, true);
  }
  _line_cp(grid_border(&lines.back(), &lines.front(), _width));
}

// Prints the name over as many rows as it needs, then any further grid lines of the plan.
void ReceiptBuilder::item(int number, const ReceiptLine& item, bool last) {
  if (_plan.lines.empty()) plan_items({item});
  const auto& lines = _plan.lines;
  int name_width = 6;
  for (const auto& c : lines.front()) {
    if (c.key == "name") name_width = c.width;
  }
  const std::string name = title_case(trim_text(item.name));
  std::vector<std::string> name_lines;
  // Wrapping works on encoded bytes, but _grid_line expects UTF-8 and encodes again, so the
  // wrapped pieces are decoded here.
  if (fits_code_page(name)) {
    const std::string name_cp = encode_cp437(name);
    if (static_cast<int>(name_cp.size()) > name_width) {
      for (const auto& l : wrap_words(name_cp, name_width)) {
        std::string utf8;
        for (char b : l) utf8 += decode_cp437(static_cast<unsigned char>(b));
        name_lines.push_back(utf8);
      }
    }
  } else if (utf8_length(name) > name_width) {
    name_lines = wrap_utf8(name, name_width);
  }
  // Covers a name that needed no wrapping and one whose wrapping gave nothing, so the item gets at
  // least one row for its number.
  if (name_lines.empty()) name_lines.push_back(name);

  std::map<std::string, std::string> cells = _number_cells(item);
  cells["sn"] = std::to_string(number);
  auto texts = [&](const std::vector<Column>& line, bool numbers, const std::string& name_text) {
    std::vector<std::string> out;
    for (const auto& c : line) {
      if (c.key == "name")
        out.push_back(name_text);
      else if (numbers && cells.count(c.key))
        out.push_back(cells[c.key]);
      else
        out.emplace_back();
    }
    return out;
  };
  for (std::size_t n = 0; n < name_lines.size(); ++n) {
    // The first name line carries the serial number, and the numbers when they sit beside it.
    std::vector<std::string> first = texts(lines.front(), n == 0, name_lines[n]);
    // In a stacked plan the figures have lines of their own, so only the serial number stays
    // beside the first piece of the name.
    if (n > 0 || _plan.stacked()) {
      for (std::size_t i = 0; i < first.size(); ++i) {
        const std::string& key = lines.front()[i].key;
        if (key != "name" && !(key == "sn" && n == 0)) first[i].clear();
      }
    }
    _grid_line(lines.front(), first, true, false);
  }
  for (std::size_t l = 1; l < lines.size(); ++l)
    _grid_line(lines[l], texts(lines[l], true, ""), true, false);
  // After the last item items_footer draws the closing border, so a wrong `last` gives two borders
  // or a missing one.
  if (!last) _line_cp(grid_border(&lines.back(), &lines.front(), _width));
}

void ReceiptBuilder::items_footer() {
  if (_plan.lines.empty()) plan_items({});
  _line_cp(grid_border(&_plan.lines.back(), nullptr, _width));
}

void ReceiptBuilder::qty_summary(int line_count, double total_units) {
  // Whole totals drop the decimals: 12 prints as "12", 12.5 as "12.50".
  const std::string units = total_units == std::floor(total_units) ? receipt_amount(total_units, 0)
                                                                   : receipt_amount(total_units, 2);
  _raw(escpos::ALIGN_CENTER);
  _line("Items: " + std::to_string(line_count) + "   |   Total Qty: " + units);
  _raw(escpos::ALIGN_LEFT);
}

void ReceiptBuilder::totals(const std::vector<TotalRow>& rows) {
  _separator();
  for (const TotalRow& row : rows) {
    if (row.grand)
      _grand(row.label, row.amount);
    else
      _label(row.label, row.amount, row.bold);
  }
}

// Needs no separator of its own when it follows the grand total, because _grand ends with one.
void ReceiptBuilder::payments(const std::vector<PaymentRow>& rows) {
  for (const PaymentRow& row : rows) _label(row.label, row.amount, row.bold);
}

void ReceiptBuilder::copy_mark(const std::string& mark) {
  if (mark.empty()) return;
  _raw(escpos::ALIGN_CENTER + escpos::BOLD_ON);
  _line(mark);
  _raw(escpos::BOLD_OFF + escpos::ALIGN_LEFT);
}

void ReceiptBuilder::saved(double amount) {
  _separator();
  _raw(escpos::ALIGN_CENTER + escpos::BOLD_ON + escpos::TEXT_DOUBLE_HEIGHT);
  _line("You Saved " + savings_text(amount));
  _raw(escpos::TEXT_NORMAL + escpos::BOLD_OFF + escpos::ALIGN_LEFT);
}

void ReceiptBuilder::footer(const std::string& remarks,
                            const std::vector<std::string>& footer_lines) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // A line end is either character, so "\r\n" yields an empty piece that is dropped. The last
  // piece sets start past the end, which stops the loop. If nothing remains, not even the
  // separator is printed.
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
    _wrapped(p);
  }
}

// Only the digits are encoded, while the line beneath shows the full number. With fewer than two
// digits neither is printed.
void ReceiptBuilder::barcode(const std::string& invoice_no) {
  std::string digits;
  for (char c : invoice_no) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  if (digits.size() < 2) return;
  // Function B CODE128 data starts with its code set: C packs an even run of digits two
  // to a byte, B sends an odd one as characters. The selector counts in n.
  std::string data;
  // "INV-1024" becomes "{C" followed by the two bytes 10 and 24. The caps keep the length within
  // the single count byte: 2 + 126 for pairs, 2 + 253 = 255 for characters.
  if (digits.size() % 2 == 0) {
    digits = digits.substr(0, 2 * 126);
    data = "{C";
    for (std::size_t i = 0; i < digits.size(); i += 2)
      data.push_back(static_cast<char>((digits[i] - '0') * 10 + (digits[i + 1] - '0')));
  } else {
    digits = digits.substr(0, 253);
    data = "{B" + digits;
  }
  _separator();
  _raw(escpos::ALIGN_CENTER + escpos::HRI_NONE + escpos::BARCODE_H(50) + escpos::BARCODE_W(2));
  _buf += std::string("\x1d\x6b\x49", 3);
  // The count includes the two bytes that name the code set.
  _buf.push_back(static_cast<char>(data.size()));
  _buf += data;
  _buf.push_back('\n');
  _raw(escpos::BOLD_ON);
  _line(invoice_no);
  _raw(escpos::BOLD_OFF + escpos::ALIGN_LEFT);
}

// The feed comes first so that the last lines clear the cutter. Both commands are added to the
// stored buffer, so a second call would repeat them in its result.
std::string ReceiptBuilder::finish(bool cut, int feed) {
  if (feed > 0) _raw(escpos::FEED_LINES(feed));
  if (cut) _raw(escpos::CUT_PAPER);
  return _buf;
}

std::string build_receipt(const Json& payload, const Json& session, const Json& settings, int width,
                          const std::optional<std::string>& logo_path, const Json& shop) {
  return receipt_bytes(read_receipt(payload, session, settings, shop), width, logo_path);
}

std::string receipt_bytes(const Receipt& receipt, int width,
                          const std::optional<std::string>& logo_path) {
  ReceiptBuilder b(width);
  b.set_show_mrp(receipt.show_mrp);
  const std::string logo = logo_path ? *logo_path : default_logo_path();
  if (!logo.empty()) b.logo(logo);
  b.header(receipt.shop);
  b.copy_mark(receipt.copy_mark);
  b.meta(receipt.meta);
  const std::vector<ReceiptLine>& items = receipt.items.items;
  // Planning sees all items before the heading is printed, because the heading and every row must
  // share the same column widths.
  b.plan_items(items);
  b.items_header();
  for (std::size_t i = 0; i < items.size(); ++i) {
    b.item(static_cast<int>(i) + 1, items[i], i + 1 == items.size());
  }
  b.items_footer();
  b.qty_summary(receipt.items.line_count, receipt.items.total_units);
  b.totals(receipt.totals);
  b.payments(receipt.payments);
  if (receipt.savings > 0) b.saved(receipt.savings);
  b.footer(receipt.remarks, receipt.footer);
  b.barcode(receipt.meta.invoice_no);
  return b.finish();
}

}  // namespace kova
