#pragma once
// The drawing surface of the drawn receipt: the few primitives a printer driver offers
// (text at a top-left point, measured text, lines, filled rectangles, images), all in
// device pixels. Implemented over QPainter (printer, image, PDF) and by a recorder.
#include <string>

class QImage;

namespace kova {

enum class ReceiptFont { shop, bold, normal, small, grand };

struct TextSize {
  int width = 0;
  int height = 0;
};

class ReceiptCanvas {
 public:
  virtual ~ReceiptCanvas() = default;
  // Printable width in device pixels.
  virtual int page_width() const = 0;
  // The device's physical top offset (unprintable strip) in device pixels.
  virtual int top_offset() const = 0;
  // Vertical dots per inch; fonts are sized from it.
  virtual int dpi_y() const = 0;

  virtual TextSize measure(const std::string& text, ReceiptFont font) const = 0;
  // Text whose top-left corner is (x, y); white on a transparent background, or black.
  virtual void text(int x, int y, const std::string& text, ReceiptFont font, bool white) = 0;
  virtual void line(int x1, int y1, int x2, int y2) = 0;
  // Solid rectangle covering [left, right) x [top, bottom).
  virtual void fill(int left, int top, int right, int bottom, bool black) = 0;
  // The image at its own size with its top-left corner at (x, y).
  virtual void image(int x, int y, const QImage& image) = 0;
};

}  // namespace kova
