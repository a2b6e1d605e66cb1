#pragma once
// The drawn receipt's fonts: Arial in points, sized in pixels from the device resolution.
#include <QFont>

#include "printing/receipt_canvas.h"

namespace kova {

inline constexpr const char* FONT_NAME = "Arial";
inline constexpr int SIZE_SHOP = 12;
inline constexpr int SIZE_NORMAL = 10;
inline constexpr int SIZE_SMALL = 9;
inline constexpr int SIZE_BOLD = 10;
inline constexpr int SIZE_GRAND = 15;

// Character height in pixels = points x dpi / 72, truncated.
QFont receipt_font(ReceiptFont key, int dpi_y);

}  // namespace kova
