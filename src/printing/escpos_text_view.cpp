/*
 * Walks a print job once from front to back and writes it as readable text. Printed characters
 * gather in `line` until a line end, feed or cut moves them to the output. Bold and reverse stay
 * on until switched off, while separate line flags remember whether they touched the current line,
 * so marks apply to whole lines. Barcodes, images and cuts become bracketed placeholders.
 */
#include "printing/escpos_text_view.h"

#include "printing/cp437.h"

namespace kova {
namespace {

// Function B CODE128 data as the digits or characters it encodes: "{B" selects
// characters, "{C" pairs of digits (one byte each); "{{" is a brace.
std::string _code128_text(const std::string& data) {
  std::string out;
  char set = 'B';
  for (std::size_t i = 0; i < data.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    if (b == '{' && i + 1 < data.size()) {
      const char next = data[++i];
      if (next == 'A' || next == 'B' || next == 'C')
        set = next;
      else
        out += next;
    } else if (set == 'C' && b <= 99) {
      // In set C one byte stands for two digits, and the leading zero must be kept: 7 gives "07"
      // and 42 gives "42".
      out += static_cast<char>('0' + b / 10);
      out += static_cast<char>('0' + b % 10);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace

std::string escpos_text_view(const std::string& bytes) {
  std::string out;
  std::string line;
  bool bold = false, reverse = false, line_bold = false, line_reverse = false,
       line_has_text = false;
  const std::size_t n = bytes.size();
  // Reads past the end give 0, so a command cut short at the end of the job can still be examined.
  auto at = [&](std::size_t i) -> unsigned {
    return i < n ? static_cast<unsigned char>(bytes[i]) : 0u;
  };
  auto end_line = [&] {
    std::string text = line;
    if (line_bold && line_has_text) text = "**" + text + "**";
    // The bar is added after the stars and so stands outside them: a bold reversed line reads "▐
    // **Total**".
    if (line_reverse && line_has_text) text = "\u2590 " + text;
    out += text + "\n";
    line.clear();
    line_bold = line_reverse = line_has_text = false;
  };
  std::size_t i = 0;
  while (i < n) {
    const unsigned b = at(i);
    if (b == 0x1B) {
      const unsigned c = at(i + 1);
      if (c == '@') {
        i += 2;
      } else if (c == 'E') {
        bold = at(i + 2) & 1;
        i += 3;
      } else if (c == 'd') {
        for (unsigned k = 0; k < at(i + 2); ++k) {
          // The first feed only ends a pending line and the others add blank ones: "Hi" followed
          // by a feed of 3 shows "Hi" and two empty lines.
          if (!line.empty())
            end_line();
          else
            out += "\n";
        }
        i += 3;
      } else {
        i += 3;  // alignment, code table and other one-argument commands
      }
    } else if (b == 0x1D) {
      const unsigned c = at(i + 1);
      if (c == 'B') {
        reverse = at(i + 2) & 1;
        i += 3;
      } else if (c == 'V') {
        if (!line.empty()) end_line();
        out += "[cut]\n";
        // Modes from 65 up carry an extra feed byte. CUT_PAPER uses 0x41, which is 65, so four
        // bytes are skipped.
        i += (at(i + 2) >= 65) ? 4 : 3;
      } else if (c == 'k') {
        // From 65 up a length byte comes before the data; below that the data runs to a zero byte.
        if (at(i + 2) >= 65) {
          const std::size_t len = at(i + 3);
          out += "[barcode CODE128 " + _code128_text(bytes.substr(i + 4, len)) + "]\n";
          i += 4 + len;
        } else {
          std::size_t j = i + 3;
          while (j < n && bytes[j] != '\0') ++j;
          out += "[barcode " + bytes.substr(i + 3, j - i - 3) + "]\n";
          i = j + 1;
        }
        // The placeholder has already ended its line, so a newline straight after the barcode
        // would show as an empty one.
        if (i < n && bytes[i] == '\n') ++i;
      } else if (c == 'v') {
        // Width is counted in bytes of eight dots and height in dots, both low byte first. The
        // picture data of x * y bytes follows the 8-byte header and is skipped.
        const std::size_t x = at(i + 4) | (at(i + 5) << 8);
        const std::size_t y = at(i + 6) | (at(i + 7) << 8);
        out += "[image " + std::to_string(x * 8) + " x " + std::to_string(y) + " dots]\n";
        i += 8 + x * y;
      } else {
        i += 3;  // character size, barcode height and width, readable digits
      }
    } else if (b == '\n') {
      end_line();
      ++i;
    } else if (b == '\r') {
      ++i;
    } else {
      // One bold character is enough to mark the line, even if bold is off again before the line
      // ends.
      line_bold = line_bold || bold;
      line_reverse = line_reverse || reverse;
      line_has_text = true;
      line += decode_cp437(static_cast<unsigned char>(b));
      ++i;
    }
  }
  // Text after the last newline is still shown.
  if (!line.empty()) end_line();
  return out;
}

}  // namespace kova
