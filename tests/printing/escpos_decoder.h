#pragma once
// Test-side reader of ESC/POS bytes: strips commands and turns the text back into lines
// (code page 437 box characters shown as box characters), so a reader sees the receipt.
// Reversed lines are marked with "▌" and bold lines with "*" at the start; a raster
// image (logo, or text the code page lacks) shows as "[raster WxH]" and a barcode as
// "[CODE128 digits]", decoded from its code sets ("{B" characters, "{C" digit pairs);
// data without a code set shows as "[CODE128 no code set ...]".
#include <string>
#include <vector>

namespace kova::test {

inline std::string cp437_box(unsigned char b) {
  switch (b) {
    case 0xC4: return "─";
    case 0xB3: return "│";
    case 0xDA: return "┌";
    case 0xBF: return "┐";
    case 0xC0: return "└";
    case 0xD9: return "┘";
    case 0xC2: return "┬";
    case 0xC1: return "┴";
    case 0xC3: return "├";
    case 0xB4: return "┤";
    case 0xC5: return "┼";
    default: return b < 0x80 ? std::string(1, static_cast<char>(b)) : "¤";
  }
}

// Function B CODE128 data: "{A", "{B" or "{C" selects a code set; in C each byte is a
// pair of digits (0-99), in A and B a character; "{{" is a literal brace.
inline std::string decode_code128(const std::string& data) {
  if (data.size() < 2 || data[0] != '{' || (data[1] != 'A' && data[1] != 'B' && data[1] != 'C'))
    return "no code set " + data;
  std::string out;
  char set = 'B';
  for (std::size_t i = 0; i < data.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    if (b == '{' && i + 1 < data.size()) {
      const char next = data[++i];
      if (next == 'A' || next == 'B' || next == 'C')
        set = next;
      else
        out += next;  // "{{": a brace
      continue;
    }
    if (set != 'C') {
      out += static_cast<char>(b);
    } else if (b > 99) {
      return "bad code C value in " + data;
    } else {
      out += static_cast<char>('0' + b / 10);
      out += static_cast<char>('0' + b % 10);
    }
  }
  return out;
}

inline std::vector<std::string> decode_escpos(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  bool bold = false, reverse = false, line_bold = false, line_reverse = false;
  auto at = [&](std::size_t i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = at(i);
    if (b == 0x1B) {
      const unsigned char c = at(i + 1);
      if (c == '@')
        i += 2;
      else if (c == 'E') {
        bold = at(i + 2) != 0;
        i += 3;
      } else
        i += 3;  // a (align), d (feed)
    } else if (b == 0x1D) {
      const unsigned char c = at(i + 1);
      if (c == 'B') {
        reverse = at(i + 2) != 0;
        i += 3;
      } else if (c == 'V')
        i += 4;
      else if (c == 'k') {
        const std::size_t n = at(i + 3);
        lines.push_back("[CODE128 " + decode_code128(bytes.substr(i + 4, n)) + "]");
        i += 4 + n + 1;  // the line feed after the symbol
      } else if (c == 'v') {
        const std::size_t x = at(i + 4) | (at(i + 5) << 8);
        const std::size_t y = at(i + 6) | (at(i + 7) << 8);
        lines.push_back("[raster " + std::to_string(x * 8) + "x" + std::to_string(y) + "]");
        i += 8 + x * y;
      } else
        i += 3;  // ! H h w
    } else if (b == '\n') {
      lines.push_back(std::string(line_reverse ? "▌" : "") + (line_bold ? "*" : "") + cur);
      cur.clear();
      line_bold = line_reverse = false;
      ++i;
    } else {
      line_bold = line_bold || bold;
      line_reverse = line_reverse || reverse;
      cur += cp437_box(b);
      ++i;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace kova::test
