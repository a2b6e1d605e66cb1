/*
 * Maps each receipt font role to a size and weight, then builds the Arial font.
 */
#include "printing/receipt_fonts.h"

namespace kova {

QFont receipt_font(ReceiptFont key, int dpi_y) {
  int points = SIZE_NORMAL;
  bool bold = false;
  switch (key) {
    case ReceiptFont::shop:
      points = SIZE_SHOP;
      bold = true;
      break;
    case ReceiptFont::bold:
      points = SIZE_BOLD;
      bold = true;
      break;
    case ReceiptFont::small: points = SIZE_SMALL; break;
    case ReceiptFont::grand:
      points = SIZE_GRAND;
      bold = true;
      break;
    case ReceiptFont::normal: break;
  }
  QFont font(FONT_NAME);
  // Integer division truncates: 10 points at 203 dpi give 28 pixels. The floor of 1 keeps the size
  // valid.
  font.setPixelSize(std::max(1, points * dpi_y / 72));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

}  // namespace kova
