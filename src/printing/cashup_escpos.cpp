/*
 * Lays the cash-up report out as a grid of text lines and gives it out as UTF-8 text or as ESC/POS
 * bytes. Both start from _grid, so wrapping and alignment are the same in either; only the byte
 * builder adds bold, reverse, feed and cut. print_cashup bypasses the grid for "windows" and hands
 * the report to the drawn version.
 */
#include "printing/cashup_escpos.h"

#include "printing/cashup_drawn.h"
#include "printing/cashup_lines.h"
#include "printing/cp437.h"
#include "printing/escpos_commands.h"
#include "printing/printer_transport.h"
#include "printing/receipt_text.h"

namespace kova {
namespace {

using Kind = CashupLine::Kind;

struct GridLine {
  Kind kind;
  std::string bytes;  // code page 437, at most the width
};

// Label and amount on one line when they fit with a space between, else the label wrapped
// on its own lines and the amount right-aligned under it.
void _row(std::vector<GridLine>& out, Kind kind, const std::string& left, const std::string& right,
          int width) {
  // Encoding comes before measuring: code page 437 uses one byte a character, so size() is the
  // printed width, which UTF-8 sizes could overstate.
  const std::string l = encode_cp437(left);
  const std::string r = encode_cp437(right);
  if (static_cast<int>(l.size() + 1 + r.size()) <= width) {
    // With width 32, a 6-character label and a 5-character amount get 21 spaces between them. The
    // check above keeps the unsigned subtraction from going below zero.
    out.push_back({kind, l + std::string(width - l.size() - r.size(), ' ') + r});
    return;
  }
  for (const std::string& piece : wrap_words(l, width)) out.push_back({kind, piece});
  if (static_cast<int>(r.size()) <= width) {
    out.push_back({kind, right_text(r, width)});
  } else {
    // Wider than the paper even on its own, so it is wrapped instead of right-aligned.
    for (const std::string& piece : wrap_words(r, width)) out.push_back({kind, piece});
  }
}

std::vector<GridLine> _grid(const CashupReport& report, int width, const std::string& shop) {
  std::vector<GridLine> out;
  for (const CashupLine& line : cashup_lines(report, shop)) {
    switch (line.kind) {
      case Kind::rule: out.push_back({Kind::rule, std::string(width, '-')}); break;
      case Kind::row: _row(out, Kind::row, line.left, line.right, width); break;
      case Kind::title:
      case Kind::warning:
        // Wrapped first, then centred piece by piece; each piece keeps the line's kind so that the
        // byte builder can style it.
        for (const std::string& piece : wrap_words(encode_cp437(line.left), width))
          out.push_back({line.kind, center_text(piece, width)});
        break;
      case Kind::heading:
      case Kind::text:
        for (const std::string& piece : wrap_words(encode_cp437(line.left), width))
          out.push_back({line.kind, piece});
        break;
    }
  }
  return out;
}

std::string _utf8(const std::string& cp437) {
  std::string out;
  // Plain char may be signed, so without the cast bytes from 0x80 up could turn negative.
  for (char c : cp437) out += decode_cp437(static_cast<unsigned char>(c));
  return out;
}

}  // namespace

std::vector<std::string> cashup_text_lines(const CashupReport& report, int width,
                                           const std::string& shop_name) {
  std::vector<std::string> out;
  for (const GridLine& g : _grid(report, width, shop_name)) out.push_back(_utf8(g.bytes));
  return out;
}

std::string build_cashup_escpos(const CashupReport& report, int width,
                                const std::string& shop_name) {
  std::string b = escpos::INIT_PRINTER;
  for (const GridLine& g : _grid(report, width, shop_name)) {
    const bool strong = g.kind == Kind::title || g.kind == Kind::heading || g.kind == Kind::warning;
    if (strong) b += escpos::BOLD_ON;
    // Styles are switched on and off around each line, so none carries over to the next; a warning
    // nests reverse inside bold.
    if (g.kind == Kind::warning) b += escpos::REVERSE_ON;
    b += g.bytes + "\n";
    if (g.kind == Kind::warning) b += escpos::REVERSE_OFF;
    if (strong) b += escpos::BOLD_OFF;
  }
  // The feed moves the last lines past the cutter before the cut.
  b += escpos::FEED_LINES(4);
  b += escpos::CUT_PAPER;
  return b;
}

void print_cashup(const CashupReport& report, const std::string& type, const std::string& address,
                  int width, const std::string& shop_name) {
  if (normalize_printer_type(type) == "windows") {
    print_cashup_drawn(report, address, shop_name);
    return;
  }
  send_to_printer(build_cashup_escpos(report, width, shop_name), type, address);
}

}  // namespace kova
