/*
 * Stores drawing calls as a list of CanvasOp records that can be measured and later played onto
 * another canvas. Each call appends one record with its extent worked out at once, so bottom()
 * needs no fonts or drawing. replay() walks the same list in order, which keeps later shapes on
 * top of earlier ones.
 */
#include "printing/recording_canvas.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>

#include "printing/receipt_fonts.h"

namespace kova {

RecordingCanvas::RecordingCanvas(int page_width, int dpi_y, int top_offset)
    : _width(page_width), _dpi(dpi_y), _top(top_offset) {}

TextSize RecordingCanvas::measure(const std::string& text, ReceiptFont font) const {
  const QFontMetrics metrics(receipt_font(font, _dpi));
  return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void RecordingCanvas::text(int x, int y, const std::string& text, ReceiptFont font, bool white) {
  CanvasOp op;
  op.kind = CanvasOp::text;
  // The size is kept only so that bottom() knows how far the text reaches; replay passes just the
  // top-left corner.
  const TextSize size = measure(text, font);
  op.x1 = x;
  op.y1 = y;
  op.x2 = x + size.width;
  op.y2 = y + size.height;
  op.content = text;
  op.font = font;
  op.white = white;
  _ops.push_back(std::move(op));
}

void RecordingCanvas::line(int x1, int y1, int x2, int y2) {
  CanvasOp op;
  op.kind = CanvasOp::line;
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  _ops.push_back(std::move(op));
}

void RecordingCanvas::fill(int left, int top, int right, int bottom, bool black) {
  CanvasOp op;
  op.kind = CanvasOp::fill;
  op.x1 = left;
  op.y1 = top;
  op.x2 = right;
  op.y2 = bottom;
  op.black = black;
  _ops.push_back(std::move(op));
}

void RecordingCanvas::image(int x, int y, const QImage& image) {
  CanvasOp op;
  op.kind = CanvasOp::image;
  op.x1 = x;
  op.y1 = y;
  op.x2 = x + image.width();
  op.y2 = y + image.height();
  // QImage shares its pixel data until one side changes, so recording a picture is cheap.
  op.picture = image;
  _ops.push_back(std::move(op));
}

int RecordingCanvas::bottom() const {
  // With nothing recorded the result is the top offset. Both ends are compared because a line may
  // run upwards.
  int lowest = _top;
  for (const CanvasOp& op : _ops) lowest = std::max({lowest, op.y1, op.y2});
  return lowest;
}

// Coordinates go out unchanged, with no shift for the target's own top offset.
void RecordingCanvas::replay(ReceiptCanvas& target) const {
  for (const CanvasOp& op : _ops) {
    switch (op.kind) {
      case CanvasOp::text: target.text(op.x1, op.y1, op.content, op.font, op.white); break;
      case CanvasOp::line: target.line(op.x1, op.y1, op.x2, op.y2); break;
      case CanvasOp::fill: target.fill(op.x1, op.y1, op.x2, op.y2, op.black); break;
      case CanvasOp::image: target.image(op.x1, op.y1, op.picture); break;
    }
  }
}

}  // namespace kova
