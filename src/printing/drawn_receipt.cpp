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

const std::vector<std::string> HEADINGS = {"Sn", "Name", "Qty", "Price", "Amt"};
const std::vector<double> FRACTIONS = {0.08, 0.44, 0.13, 0.16, 0.19};
const std::vector<std::string> HEADINGS_MRP = {"Sn", "Name", "Qty", "Price", "MRP", "Amt"};
const std::vector<double> FRACTIONS_MRP = {0.07, 0.34, 0.11, 0.15, 0.15, 0.18};

std::string _text(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string _trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

std::string _units_text(double units) {
  if (units == std::floor(units) && std::fabs(units) < 1e15) {
    return std::to_string(static_cast<long long>(units));
  }
  return _general_form(units);
}

std::vector<Row> _totals_rows(const Json& totals, const Json& payload) {
  auto number = [&](const char* key) { return totals.value(key, 0.0); };
  std::vector<Row> rows;
  rows.push_back({"Sub Total", _fmt(number("subtotal"), 2)});
  if (number("discount") != 0) rows.push_back({"Discount", _fmt(number("discount"), 2)});
  if (number("transport") != 0) rows.push_back({"Transport", _fmt(number("transport"), 2)});
  if (number("other") != 0) rows.push_back({"Other", _fmt(number("other"), 2)});
  if (number("tax_pct") != 0) rows.push_back({"Tax", _fmt(number("tax_pct"), 0) + "%"});
  const double grand = number("grand");
  const double previous = number("previous");
  if (totals.value("is_credit", false) && previous != 0) {
    rows.push_back({"Invoice Total", _fmt(grand, 2)});
    rows.push_back({"Previous", _fmt(previous, 2)});
    rows.push_back({"GRAND TOTAL", _fmt(grand + previous, 2)});
  } else {
    rows.push_back({"GRAND TOTAL", _fmt(grand, 2)});
  }
  for (const PaymentRow& row : payment_rows(payload)) rows.push_back({row.label, row.amount});
  return rows;
}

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
  return "Invoice #" + invoice_meta(payload, session, settings).value("invoice_no", std::string());
}

int _render(ReceiptCanvas& canvas, const Json& payload, const Json& session, const Json& settings,
            const Json& shop, const std::optional<std::string>& logo_path) {
  const ShopIdentity identity = resolve_shop_identity(session, settings, shop);
  const Json meta = invoice_meta(payload, session, settings);
  const NormalizedItems items = normalize_items(payload);
  const Json totals = compute_totals(payload);
  std::string contacts;
  for (const std::string& phone : {identity.phone_1, identity.phone_2}) {
    if (phone.empty()) continue;
    if (!contacts.empty()) contacts += " / ";
    contacts += phone;
  }
  auto meta_text = [&](const char* key) { return meta.value(key, std::string()); };

  ReceiptLayout r(canvas);
  int y = r.start();
  y = r.draw_logo(logo_path && !logo_path->empty() ? *logo_path : _default_logo_path(), y);
  if (!identity.name.empty()) y = r.wrap_center(upper_case(identity.name), y, ReceiptFont::shop);
  if (!identity.address.empty()) y = r.wrap_center(identity.address, y, ReceiptFont::small);
  if (!contacts.empty()) y = r.center_text(contacts, y, ReceiptFont::bold);
  y += LINE_GAP;
  r.line(y);
  y += SECTION_GAP;
  if (const std::string mark = copy_mark(payload); !mark.empty())
    y = r.center_text(mark, y, ReceiptFont::bold);
  y = r.split_row("Invoice #" + meta_text("invoice_no"), meta_text("date"), y, ReceiptFont::bold);
  y += LINE_GAP;

  std::vector<Row> info;
  std::string customer = meta_text("customer_name");
  if (!meta_text("customer_phone").empty()) customer += "  " + meta_text("customer_phone");
  info.push_back({"Customer", customer});
  if (!meta_text("cashier").empty()) info.push_back({"Cashier", meta_text("cashier")});
  if (!meta_text("area").empty() || !meta_text("booker").empty()) {
    std::string details;
    if (!meta_text("area").empty()) details = "Area: " + meta_text("area");
    if (!meta_text("booker").empty()) {
      details += (details.empty() ? "" : "   ") + std::string("SP: ") + meta_text("booker");
    }
    info.push_back({"Details", details});
  }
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

  const bool show_mrp = show_mrp_on_invoice(settings);
  std::vector<std::vector<std::string>> rows;
  int number = 0;
  for (const Json& item : items.items) {
    std::vector<std::string> row = {
        std::to_string(++number), title_case(_trimmed(item.value("name", std::string()))),
        item.value("qty", std::string()), _fmt(item.value("price", 0.0), 0)};
    if (show_mrp) {
      const double mrp = item.value("mrp", 0.0);
      row.push_back(mrp > 0 ? _fmt(mrp, 0) : "-");
    }
    row.push_back(_fmt(item.value("total", 0.0), 0));
    rows.push_back(std::move(row));
  }
  y = r.draw_table(y, show_mrp ? HEADINGS_MRP : HEADINGS, rows,
                   show_mrp ? FRACTIONS_MRP : FRACTIONS);

  y = r.center_text("Items: " + std::to_string(items.line_count) +
                        "   |   Total Qty: " + _units_text(items.total_units),
                    y, ReceiptFont::small);
  y += LINE_GAP;
  y = r.draw_totals(y, _totals_rows(totals, payload));

  if (show_mrp && !is_return_invoice(payload)) {
    const double saved = mrp_savings(items.items);
    if (saved > 0) {
      y = r.center_text("You Saved " + savings_text(saved), y, ReceiptFont::grand);
      y += SECTION_GAP;
    }
  }

  const std::vector<std::string> remarks = _remark_lines(_text(payload, "payment_remarks"));
  const std::vector<std::string> footer = split_footer_lines(resolve_footer_text(shop, settings));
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
  const int height = std::max(end, recorder.bottom()) + SECTION_GAP;
  QImage image(width_px, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  const int dots_per_metre = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dots_per_metre);
  image.setDotsPerMeterY(dots_per_metre);
  QPainter painter(&image);
  PainterCanvas target(painter, width_px, dpi);
  recorder.replay(target);
  painter.end();
  return image;
}

QImage render_receipt_image(const Json& payload, const Json& session, const Json& settings,
                            const Json& shop, const std::optional<std::string>& logo_path,
                            int width_px, int dpi) {
  return draw_page_image(width_px, dpi, [&](ReceiptCanvas& canvas) {
    return _render(canvas, payload, session, settings, shop, logo_path);
  });
}

}  // namespace kova
