#pragma once
// Receipt text the printer's code page cannot hold (Urdu names, dashes, symbols), drawn
// with the receipt font into a raster image line, so every name prints as written.
#include <string>
#include <vector>

namespace kova {

inline constexpr int RASTER_CHAR_DOTS = 12;  // one character of font A: 12 x 24 dots
inline constexpr int RASTER_LINE_DOTS = 24;

// True when code page 437 holds every character of the text.
bool fits_code_page(const std::string& utf8);

// Text drawn in place of the code page characters first_char .. first_char + chars - 1.
struct RasterSpan {
  int first_char = 0;
  int chars = 0;
  std::string utf8;
  char align = 'l';  // 'l', 'c' or 'r'
};

// One printed line as a raster image command, RASTER_CHAR_DOTS per character of
// `cp_line` wide: the code page characters outside the spans (box lines and plain text)
// drawn as the printer would, each span's text drawn with the receipt font and squeezed
// to fit its characters. Empty when no GUI application exists to draw with.
std::string raster_line(const std::string& cp_line, const std::vector<RasterSpan>& spans,
                        bool bold);

// Word wrap of UTF-8 text to `width` characters by the code page wrapping rules; a
// character the code page lacks counts as one.
std::vector<std::string> wrap_utf8(const std::string& utf8, int width);

}  // namespace kova
