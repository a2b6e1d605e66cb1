#pragma once
// A canvas that keeps every drawing operation in order instead of drawing it: the
// receipt's geometry can be checked, and replayed onto a page once its height is known.
#include <QImage>
#include <string>
#include <vector>

#include "printing/receipt_canvas.h"

namespace kova {

struct CanvasOp {
  enum Kind { text, line, fill, image } kind = text;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // text/image: top-left in x1,y1; fill: rectangle
  std::string content;                 // text
  ReceiptFont font = ReceiptFont::normal;
  bool white = false;  // text colour; for fill: false means black
  bool black = false;  // fill colour
  QImage picture;      // image
};

class RecordingCanvas : public ReceiptCanvas {
 public:
  RecordingCanvas(int page_width, int dpi_y, int top_offset = 0);

  int page_width() const override { return _width; }
  int top_offset() const override { return _top; }
  int dpi_y() const override { return _dpi; }
  TextSize measure(const std::string& text, ReceiptFont font) const override;
  void text(int x, int y, const std::string& text, ReceiptFont font, bool white) override;
  void line(int x1, int y1, int x2, int y2) override;
  void fill(int left, int top, int right, int bottom, bool black) override;
  void image(int x, int y, const QImage& image) override;

  const std::vector<CanvasOp>& ops() const { return _ops; }
  // The lowest pixel row anything reaches.
  int bottom() const;
  void replay(ReceiptCanvas& target) const;

 private:
  int _width;
  int _dpi;
  int _top;
  std::vector<CanvasOp> _ops;
};

}  // namespace kova
