/*
 * Turns a sale into a drawn receipt, either on a canvas the caller supplies or as an image. The
 * payload is first read into a Receipt, then one top-to-bottom pass places it, with each step
 * taking the current y and handing back the y for the next, so the order of the calls is the order
 * on paper. The page height is not known until that pass is over, so the image route draws onto a
 * recorder, sizes the picture from the result and replays the drawing through a painter. The
 * payload entry points only add the reading step, which keeps their layout the same as that of the
 * Receipt ones.
 */
#include "printing/drawn_receipt.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>

#include "printing/painter_canvas.h"
#include "printing/receipt_builder.h"
#include "printing/receipt_data.h"
#include "printing/receipt_layout.h"
#include "printing/receipt_numbers.h"
#include "printing/receipt_text.h"
#include "printing/recording_canvas.h"

namespace kova {
namespace {

using Row = std::pair<std::string, std::string>;

// Headings, fractions and the cells built in draw_receipt pair up by position, so a column is
// added or moved in all three together. Each fraction list adds up to 1.00; the MRP set finds its
// 0.15 by taking 0.10 from Name, 0.02 from Qty and 0.01 from each of the other three.
const std::vector<std::string> HEADINGS = {"Sn", "Name", "Qty", "Price", "Amt"};
const std::vector<double> FRACTIONS = {0.08, 0.44, 0.13, 0.16, 0.19};
const std::vector<std::string> HEADINGS_MRP = {"Sn", "Name", "Qty", "Price", "MRP", "Amt"};
const std::vector<double> FRACTIONS_MRP = {0.07, 0.34, 0.11, 0.15, 0.15, 0.18};

std::string _trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

// Whole quantities print without decimals: 3.0 gives "3", while 2.5 goes to general_form. The 1e15
// bound keeps the cast within the range of long long and also turns away infinity, which equals
// its own floor.
std::string _units_text(double units) {
  if (units == std::floor(units) && std::fabs(units) < 1e15) {
    return std::to_string(static_cast<long long>(units));
  }
  return general_form(units);
}

// Payments follow the totals in one list, so draw_totals lays them out as a single block.
std::vector<Row> _totals_rows(const Receipt& receipt) {
  std::vector<Row> rows;
  for (const TotalRow& row : receipt.totals) rows.push_back({row.label, row.amount});
  for (const PaymentRow& row : receipt.payments) rows.push_back({row.label, row.amount});
  return rows;
}

// Blank lines are dropped, so "a", an empty line and " b " give two lines, and remarks of spaces
// alone give none.
std::vector<std::string> _remark_lines(const std::string& remarks) {
  std::vector<std::string> lines;
  for (const QString& piece : QString::fromStdString(remarks).split('\n')) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty()) lines.push_back(trimmed.toStdString());
  }
  return lines;
}

}  // namespace

std::string receipt_document_name(const Json& payload, const Json& session, const Json& settings) {
  return "Invoice #" + invoice_meta(payload, session, settings).invoice_no;
}

int render_receipt(ReceiptCanvas& canvas, const Json& payload, const Json& session,
                   const Json& settings, const Json& shop,
                   const std::optional<std::string>& logo_path) {
  return draw_receipt(canvas, read_receipt(payload, session, settings, shop), logo_path);
}

int draw_receipt(ReceiptCanvas& canvas, const Receipt& receipt,
                 const std::optional<std::string>& logo_path) {
  const ShopIdentity& identity = receipt.shop;
  const ReceiptMeta& meta = receipt.meta;
  const NormalizedItems& items = receipt.items;
  std::string contacts;
  for (const std::string& phone : {identity.phone_1, identity.phone_2}) {
    if (phone.empty()) continue;
    if (!contacts.empty()) contacts += " / ";
    contacts += phone;
  }

  ReceiptLayout r(canvas);
  int y = r.start();
  // A missing path and an empty one both fall back to the default logo.
  y = r.draw_logo(logo_path && !logo_path->empty() ? *logo_path : default_logo_path(), y);
  if (!identity.name.empty()) y = r.wrap_center(upper_case(identity.name), y, ReceiptFont::shop);
  if (!identity.address.empty()) y = r.wrap_center(identity.address, y, ReceiptFont::small);
  if (!contacts.empty()) y = r.center_text(contacts, y, ReceiptFont::bold);
  y += LINE_GAP;
  r.line(y);
  y += SECTION_GAP;
  if (!receipt.copy_mark.empty()) y = r.center_text(receipt.copy_mark, y, ReceiptFont::bold);
  y = r.split_row("Invoice #" + meta.invoice_no, meta.date, y, ReceiptFont::bold);
  y += LINE_GAP;

  std::vector<Row> info;
  std::string customer = meta.customer_name;
  if (!meta.customer_phone.empty()) customer += "  " + meta.customer_phone;
  info.push_back({"Customer", customer});
  if (!meta.cashier.empty()) info.push_back({"Cashier", meta.cashier});
  if (!meta.area.empty() || !meta.booker.empty()) {
    std::string details;
    if (!meta.area.empty()) details = "Area: " + meta.area;
    if (!meta.booker.empty()) {
      // The gap goes in only after an area. The std::string wrapper is needed because the
      // conditional yields a plain character pointer, which cannot be added to another literal.
      details += (details.empty() ? "" : "   ") + std::string("SP: ") + meta.booker;
    }
    info.push_back({"Details", details});
  }
  // The widest label sets one value column for all the rows: with a left edge of 4 and a widest
  // label of 70, values start at 82.
  int label_width = 0;
  for (const Row& row : info) {
    label_width = std::max(label_width, canvas.measure(row.first + ":", ReceiptFont::small).width);
  }
  const int value_x = r.left() + label_width + 8;
  for (const Row& row : info) {
    canvas.text(r.left(), y, row.first + ":", ReceiptFont::small, false);
    // A value too long for the paper continues under itself instead of running off it.
    const int room = r.right() - value_x;
    if (canvas.measure(row.second, ReceiptFont::bold).width <= room) {
      y = r.draw_text(value_x, y, row.second, ReceiptFont::bold);
      continue;
    }
    for (const std::string& piece : r._wrap(row.second, room, ReceiptFont::bold)) {
      y = r.draw_text(value_x, y, piece, ReceiptFont::bold);
    }
  }
  y += SECTION_GAP - LINE_GAP;

  const bool show_mrp = receipt.show_mrp;
  std::vector<std::vector<std::string>> rows;
  int number = 0;
  for (const ReceiptLine& item : items.items) {
    std::vector<std::string> row = {std::to_string(++number), title_case(_trimmed(item.name)),
                                    item.qty, receipt_amount(item.price, 0)};
    // An item without a positive MRP still gets a "-" cell, so the amount stays in the sixth
    // column.
    if (show_mrp) row.push_back(item.mrp > 0 ? receipt_amount(item.mrp, 0) : "-");
    row.push_back(receipt_amount(item.total, 0));
    rows.push_back(std::move(row));
  }
  // The flag that added the MRP cell also picks the headings and fractions, which keeps the column
  // counts equal.
  y = r.draw_table(y, show_mrp ? HEADINGS_MRP : HEADINGS, rows,
                   show_mrp ? FRACTIONS_MRP : FRACTIONS);

  y = r.center_text("Items: " + std::to_string(items.line_count) +
                        "   |   Total Qty: " + _units_text(items.total_units),
                    y, ReceiptFont::small);
  y += LINE_GAP;
  y = r.draw_totals(y, _totals_rows(receipt));

  if (receipt.savings > 0) {
    y = r.center_text("You Saved " + savings_text(receipt.savings), y, ReceiptFont::grand);
    y += SECTION_GAP;
  }

  const std::vector<std::string> remarks = _remark_lines(receipt.remarks);
  const std::vector<std::string>& footer = receipt.footer;
  // The dashed rule is drawn only when a remark or footer line will follow it.
  if (!remarks.empty() || !footer.empty()) {
    r.dashed_line(y);
    y += SECTION_GAP;
    for (const std::string& line : remarks) y = r.draw_note_line(line, y);
    for (const std::string& line : footer) y = r.draw_note_line(line, y);
  }
  return y;
}

QImage draw_page_image(int width_px, int dpi, const std::function<int(ReceiptCanvas&)>& draw) {
  RecordingCanvas recorder(width_px, dpi);
  const int end = draw(recorder);
  // The larger of the two values is used so that anything recorded below the returned y is not cut
  // off.
  const int height = std::max(end, recorder.bottom()) + SECTION_GAP;
  QImage image(width_px, height, QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels, so it must be filled before anything is drawn.
  image.fill(Qt::white);
  // QImage keeps its resolution in dots per metre, and an inch is 0.0254 m: 203 dpi becomes 7992.
  const int dots_per_metre = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dots_per_metre);
  image.setDotsPerMeterY(dots_per_metre);
  QPainter painter(&image);
  PainterCanvas target(painter, width_px, dpi);
  recorder.replay(target);
  // The painter has to let go of the image before the image is returned.
  painter.end();
  return image;
}

QImage receipt_image(const Receipt& receipt, const std::optional<std::string>& logo_path,
                     int width_px, int dpi) {
  // Capturing by reference works here because draw_page_image calls the function before it returns
  // and does not keep it.
  return draw_page_image(width_px, dpi, [&](ReceiptCanvas& canvas) {
    return draw_receipt(canvas, receipt, logo_path);
  });
}

QImage render_receipt_image(const Json& payload, const Json& session, const Json& settings,
                            const Json& shop, const std::optional<std::string>& logo_path,
                            int width_px, int dpi) {
  return receipt_image(read_receipt(payload, session, settings, shop), logo_path, width_px, dpi);
}

}  // namespace kova
