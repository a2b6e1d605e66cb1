#pragma once
// The drawn receipt's layout operations over a canvas: text lines that return the next
// y, measured wrapping, rules, boxes, the bordered item table and the boxed totals.
// One per receipt; holds the margins.
#include <string>
#include <utility>
#include <vector>

#include "printing/receipt_canvas.h"

namespace kova {

inline constexpr int LINE_GAP = 3;
inline constexpr int SECTION_GAP = 10;
inline constexpr int MARGIN_TOP = 10;
inline constexpr int SIDE_MARGIN = 14;
inline constexpr double LOGO_WIDTH_LIMIT = 0.58;
inline constexpr int LOGO_MAX_HEIGHT_PX = 150;

class ReceiptLayout {
 public:
  explicit ReceiptLayout(ReceiptCanvas& canvas);

  // Sets the margins; returns the first y (the device's top offset + MARGIN_TOP).
  int start();
  int left() const { return _left; }
  int right() const { return _right; }
  int usable_width() const { return _right - _left; }

  int draw_text(int x, int y, const std::string& text, ReceiptFont font);
  int center_text(const std::string& text, int y, ReceiptFont font);
  int split_row(const std::string& left_text, const std::string& right_text, int y,
                ReceiptFont font);
  int wrap_center(const std::string& text, int y, ReceiptFont font);
  void line(int y);
  void dashed_line(int y);
  void box(int top, int bottom);
  void fill(int top, int bottom, bool black);
  // Skipped (y unchanged) when the path is empty, missing or not an image.
  int draw_logo(const std::string& path, int y);
  int draw_table(int y, const std::vector<std::string>& headings,
                 const std::vector<std::vector<std::string>>& rows,
                 const std::vector<double>& fractions);
  int draw_totals(int y, const std::vector<std::pair<std::string, std::string>>& rows);
  int draw_note_line(const std::string& text, int y);

  // Greedy wrap by measured width; a word wider than the limit is broken into pieces.
  std::vector<std::string> _wrap(const std::string& text, int limit, ReceiptFont font) const;
  int _line_height(ReceiptFont font) const;

 private:
  int _center_line(const std::string& text, int y, ReceiptFont font);

  ReceiptCanvas& _canvas;
  int _left = SIDE_MARGIN;
  int _right = SIDE_MARGIN;
};

}  // namespace kova
