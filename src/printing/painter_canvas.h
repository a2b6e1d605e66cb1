#pragma once
// The receipt canvas over a QPainter: a printer (the driver renders it), an image or a PDF.
#include <QFont>
#include <array>

#include "printing/receipt_canvas.h"

class QPainter;

namespace kova {

class PainterCanvas : public ReceiptCanvas {
 public:
  // `painter` is active on the device; sizes are in that device's pixels.
  PainterCanvas(QPainter& painter, int page_width, int dpi_y, int top_offset = 0);

  int page_width() const override { return _width; }
  int top_offset() const override { return _top; }
  int dpi_y() const override { return _dpi; }
  TextSize measure(const std::string& text, ReceiptFont font) const override;
  void text(int x, int y, const std::string& text, ReceiptFont font, bool white) override;
  void line(int x1, int y1, int x2, int y2) override;
  void fill(int left, int top, int right, int bottom, bool black) override;
  void image(int x, int y, const QImage& image) override;

 private:
  const QFont& _font(ReceiptFont key) const { return _fonts[static_cast<size_t>(key)]; }

  QPainter& _painter;
  std::array<QFont, 5> _fonts;
  std::array<int, 5> _ascents{};
  int _current = -1;  // font key selected into the painter
  int _width;
  int _dpi;
  int _top;
};

}  // namespace kova
