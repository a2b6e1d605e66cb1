/*
 * Draws receipt text, lines, boxes and pictures through a QPainter that belongs to the caller and
 * must outlive the canvas. The constructor prepares the fonts and their ascents for the given
 * resolution, and measuring and drawing share them, so a measured layout fits what is drawn. The
 * top offset is only reported to the caller; the drawing methods don't add it.
 */
#include "printing/painter_canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include "printing/receipt_fonts.h"

namespace kova {

PainterCanvas::PainterCanvas(QPainter& painter, int page_width, int dpi_y, int top_offset)
    : _painter(painter), _width(page_width), _dpi(dpi_y), _top(top_offset) {
  for (size_t i = 0; i < _fonts.size(); ++i) {
    // The index is cast straight to ReceiptFont, so its values must run from 0 without gaps and
    // match the array size.
    _fonts[i] = receipt_font(static_cast<ReceiptFont>(i), dpi_y);
    _ascents[i] = QFontMetrics(_fonts[i]).ascent();
  }
}

TextSize PainterCanvas::measure(const std::string& text, ReceiptFont font) const {
  const QFontMetrics metrics(_font(font));
  return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void PainterCanvas::text(int x, int y, const std::string& text, ReceiptFont font, bool white) {
  const int key = static_cast<int>(font);
  // Skips setFont while the font stays the same. This holds only as long as nothing else changes
  // the painter's font in between.
  if (key != _current) {
    _painter.setFont(_fonts[static_cast<size_t>(key)]);
    _current = key;
  }
  _painter.setPen(QPen(white ? Qt::white : Qt::black));
  // drawText places the baseline, while callers give the top of the text, so the ascent is added.
  _painter.drawText(x, y + _ascents[static_cast<size_t>(key)], QString::fromStdString(text));
}

void PainterCanvas::line(int x1, int y1, int x2, int y2) {
  // Width 0 is Qt's cosmetic pen, one device pixel wide at any scale.
  _painter.setPen(QPen(Qt::black, 0));
  _painter.drawLine(x1, y1, x2, y2);
}

void PainterCanvas::fill(int left, int top, int right, int bottom, bool black) {
  // The right and bottom edges are exclusive: 10 to 30 fills 20 pixels.
  _painter.fillRect(left, top, right - left, bottom - top, black ? Qt::black : Qt::white);
}

void PainterCanvas::image(int x, int y, const QImage& image) { _painter.drawImage(x, y, image); }

}  // namespace kova
