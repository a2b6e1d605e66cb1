/*
 * Draws the cash-up report's lines onto a canvas, for an image, a PNG file or a printer. All three
 * outputs go through render_cashup, so they share one layout. A running `y` links the steps: each
 * drawing starts from where the previous one ended, and the final value tells the caller how far
 * down the page was used.
 */
#include "printing/cashup_drawn.h"

#include <QImage>
#include <QImageWriter>
#include <QString>

#include "printing/cashup_lines.h"
#include "printing/drawn_receipt.h"
#include "printing/receipt_layout.h"
#include "printing/receipt_png.h"
#include "printing/thermal_print_error.h"

namespace kova {

int render_cashup(ReceiptCanvas& canvas, const CashupReport& report, const std::string& shop_name) {
  using Kind = CashupLine::Kind;
  ReceiptLayout layout(canvas);
  int y = layout.start();
  for (const CashupLine& line : cashup_lines(report, shop_name)) {
    switch (line.kind) {
      case Kind::title: y = layout.center_text(line.left, y, ReceiptFont::shop); break;
      case Kind::heading:
        y = layout.draw_text(layout.left(), y + 4, line.left, ReceiptFont::bold);
        break;
      case Kind::row:
        // Only the right side is measured. When it alone overflows, the label is drawn first and
        // the wrapped pieces follow below, each passed with an empty label to keep its right-hand
        // place.
        if (canvas.measure(line.right, ReceiptFont::normal).width <= layout.usable_width()) {
          y = layout.split_row(line.left, line.right, y, ReceiptFont::normal);
        } else {  // wider than the paper (two slip numbers): wrapped, never cut
          y = layout.draw_text(layout.left(), y, line.left, ReceiptFont::normal);
          for (const std::string& piece :
               layout._wrap(line.right, layout.usable_width(), ReceiptFont::normal))
            y = layout.split_row("", piece, y, ReceiptFont::normal);
        }
        break;
      case Kind::text:
        for (const std::string& piece :
             layout._wrap(line.left, layout.usable_width(), ReceiptFont::small))
          y = layout.draw_text(layout.left(), y, piece, ReceiptFont::small);
        break;
      case Kind::warning: {
        const int top = y;
        // The box can be drawn only once wrapping has shown how tall the text is. With `top` at
        // 100 and text ending at 130, `y` becomes 134 and the box spans 100 to 134.
        y = layout.wrap_center(line.left, y + 4, ReceiptFont::bold) + 4;
        layout.box(top, y);
        y += LINE_GAP;
        break;
      }
      case Kind::rule:
        // The line sits in the middle of the gap, half of it above and half below.
        layout.dashed_line(y + SECTION_GAP / 2);
        y += SECTION_GAP;
        break;
    }
  }
  return y;
}

QImage render_cashup_image(const CashupReport& report, int width_px, int dpi,
                           const std::string& shop_name) {
  return draw_page_image(width_px, dpi, [&](ReceiptCanvas& canvas) {
    return render_cashup(canvas, report, shop_name);
  });
}

void render_cashup_png(const std::string& file, const CashupReport& report, int width_chars,
                       const std::string& shop_name) {
  const QImage image = render_cashup_image(report, drawn_width_px(width_chars), 203, shop_name);
  QImageWriter writer(QString::fromStdString(file), "png");
  // QImageWriter reports failure through its return value, so it is turned into an exception here.
  if (!writer.write(image)) {
    throw ThermalPrintError("Could not write " + file + ": " + writer.errorString().toStdString());
  }
}

void print_cashup_drawn(const CashupReport& report, const std::string& printer_name,
                        const std::string& shop_name) {
  // Shift 12 is titled "Z report #12" when closing and "X report #12" otherwise.
  const std::string document = report.closing ? "Z report #" : "X report #";
  print_drawn_page(printer_name, document + std::to_string(report.shift_id),
                   [&](ReceiptCanvas& canvas) { return render_cashup(canvas, report, shop_name); });
}

}  // namespace kova
