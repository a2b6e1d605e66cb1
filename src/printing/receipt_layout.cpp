/*
 * Draws the parts of a receipt on a canvas, from the top down. Most drawing methods take a y and
 * return the y below what they drew, so the caller passes each result to the next call; rules,
 * boxes and fills return nothing. start() has to run first, because until then both margins are
 * equal and the usable width is 0. Text is measured on the same canvas it is drawn on, and the
 * table and totals measure their content before placing it.
 */
#include "printing/receipt_layout.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#include <QVector>
#include <algorithm>
#include <cmath>

#include "printing/logo_image.h"
#include "printing/logo_raster.h"
#include "printing/table_plan.h"

namespace kova {
namespace {

std::string _utf8(const QString& text) { return text.toStdString(); }

}  // namespace

// Only a reference is kept, so the canvas must outlive the layout.
ReceiptLayout::ReceiptLayout(ReceiptCanvas& canvas) : _canvas(canvas) {}

int ReceiptLayout::start() {
  _left = SIDE_MARGIN;
  _right = _canvas.page_width() - SIDE_MARGIN;
  return _canvas.top_offset() + MARGIN_TOP;
}

int ReceiptLayout::_line_height(ReceiptFont font) const {
  // A capital and a descender together stand for a full line, so the height doesn't depend on the
  // text being printed.
  return _canvas.measure("Xg", font).height;
}

int ReceiptLayout::draw_text(int x, int y, const std::string& text, ReceiptFont font) {
  _canvas.text(x, y, text, font, false);
  return y + _canvas.measure(text, font).height + LINE_GAP;
}

int ReceiptLayout::center_text(const std::string& text, int y, ReceiptFont font) {
  // Wider than the paper (large savings on narrow paper): wrapped rather than cut off.
  if (_canvas.measure(text, font).width > usable_width()) return wrap_center(text, y, font);
  return _center_line(text, y, font);
}

int ReceiptLayout::_center_line(const std::string& text, int y, ReceiptFont font) {
  const int width = _canvas.measure(text, font).width;
  // floor() on a real division also rounds down when the text is wider than the space: -5 gives
  // -3, where integer division would give -2.
  const int x = _left + static_cast<int>(std::floor((usable_width() - width) / 2.0));
  return draw_text(x, y, text, font);
}

int ReceiptLayout::split_row(const std::string& left_text, const std::string& right_text, int y,
                             ReceiptFont font) {
  const TextSize l = _canvas.measure(left_text, font);
  const TextSize r = _canvas.measure(right_text, font);
  // At least 12 pixels must stay between the two texts. With 548 usable, 300 and 236 just fit; one
  // pixel more puts the right text on a second line, still right-aligned unless it is wider than
  // the paper.
  if (l.width + r.width + 12 <= usable_width()) {
    _canvas.text(_left, y, left_text, font, false);
    _canvas.text(_right - r.width, y, right_text, font, false);
    return y + std::max(l.height, r.height) + LINE_GAP;
  }
  y = draw_text(_left, y, left_text, font);
  return draw_text(std::max(_left, _right - r.width), y, right_text, font);
}

int ReceiptLayout::wrap_center(const std::string& text, int y, ReceiptFont font) {
  for (const std::string& piece : _wrap(text, usable_width() - 16, font)) {
    // Calls _center_line and not center_text, which would come back here without end if a single
    // character were wider than the paper.
    y = _center_line(piece, y, font);
  }
  return y;
}

void ReceiptLayout::line(int y) { _canvas.line(_left, y, _right, y); }

void ReceiptLayout::dashed_line(int y) {
  // Dashes of 4 pixels with gaps of 3; the last one is cut at the right margin.
  for (int x = _left; x < _right; x += 4 + 3) {
    _canvas.line(x, y, std::min(x + 4, _right), y);
  }
}

void ReceiptLayout::box(int top, int bottom) {
  _canvas.line(_left, top, _right, top);
  _canvas.line(_right, top, _right, bottom);
  _canvas.line(_right, bottom, _left, bottom);
  _canvas.line(_left, bottom, _left, top);
}

void ReceiptLayout::fill(int top, int bottom, bool black) {
  _canvas.fill(_left, top, _right, bottom, black);
}

std::vector<std::string> ReceiptLayout::_wrap(const std::string& text, int limit,
                                              ReceiptFont font) const {
  const QStringList words =
      QString::fromStdString(text).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  // Blank text gives one empty line, so callers get at least one piece.
  if (words.isEmpty()) return {""};
  auto width = [&](const QString& s) { return _canvas.measure(_utf8(s), font).width; };

  QStringList pieces;
  for (const QString& word : words) {
    if (width(word) <= limit) {
      pieces << word;
      continue;
    }
    QString piece;
    // Goes by code point, so a character stored as a surrogate pair isn't split in two.
    for (const char32_t code : word.toStdU32String()) {
      const QString ch = QString::fromStdU32String(std::u32string(1, code));
      // A piece takes its first character even when that alone is over the limit; otherwise empty
      // pieces would be added.
      if (!piece.isEmpty() && width(piece + ch) > limit) {
        pieces << piece;
        piece.clear();
      }
      piece += ch;
    }
    if (!piece.isEmpty()) pieces << piece;
  }

  std::vector<std::string> lines;
  QString current;
  // Pieces of a broken word are joined like words, so its tail can share a line with the word
  // after it.
  for (const QString& piece : pieces) {
    if (current.isEmpty()) {
      current = piece;
    } else if (width(current + " " + piece) <= limit) {
      current += " " + piece;
    } else {
      lines.push_back(_utf8(current));
      current = piece;
    }
  }
  lines.push_back(_utf8(current));
  return lines;
}

int ReceiptLayout::draw_logo(const std::string& path, int y) {
  if (path.empty() || !QFileInfo::exists(QString::fromStdString(path))) return y;
  QImage logo = load_logo_over_white(path);
  if (logo.isNull()) return y;
  // Trimmed before scaling, so blank margins don't use up the size limits or shift the centring.
  logo = trim_logo_margins(logo, 245);
  // The tightest limit wins, and 1.0 stops small logos from being enlarged. With 548 usable, an
  // 800 x 400 logo gets 0.397 from the width and 0.375 from the height, so it prints at 300 x 150.
  const double scale = std::min({LOGO_WIDTH_LIMIT * usable_width() / logo.width(),
                                 static_cast<double>(LOGO_MAX_HEIGHT_PX) / logo.height(), 1.0});
  // A very thin logo could truncate to 0 on one side, which would scale to an empty image.
  const int width = std::max(1, static_cast<int>(logo.width() * scale));
  const int height = std::max(1, static_cast<int>(logo.height() * scale));
  if (width != logo.width() || height != logo.height()) {
    logo = logo.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  const int x = _left + static_cast<int>(std::floor((usable_width() - logo.width()) / 2.0));
  _canvas.image(x, y, logo.convertToFormat(QImage::Format_RGB888));
  return y + logo.height() + LINE_GAP;
}

int ReceiptLayout::draw_table(int y, const std::vector<std::string>& headings,
                              const std::vector<std::vector<std::string>>& rows,
                              const std::vector<double>& fractions) {
  if (rows.empty()) return y;
  const int pad = 6;
  const int line_h = _line_height(ReceiptFont::normal);
  const size_t columns = fractions.size();
  // Column 1 is the name, columns 0 and 2 are centred and the rest are right-aligned.
  auto centred = [](size_t col) { return col == 0 || col == 2; };

  // What each column must hold: its heading in bold and its cells, whole, with padding.
  std::vector<int> needs(columns, 0);
  for (size_t col = 0; col < columns; ++col) {
    // The name has no fixed need because it can wrap; it gets a minimum width below instead.
    if (col == 1) continue;
    int widest =
        col < headings.size() ? _canvas.measure(headings[col], ReceiptFont::bold).width : 0;
    for (const auto& row : rows) {
      if (col < row.size())
        widest = std::max(widest, _canvas.measure(row[col], ReceiptFont::normal).width);
    }
    needs[col] = widest + (centred(col) ? 2 : 2 * pad);
  }
  const std::string name_heading = headings.size() > 1 ? headings[1] : "";
  // The name keeps room for its heading and at least 30% of the width, 164 of 548 pixels.
  const int min_name = std::max(_canvas.measure(name_heading, ReceiptFont::bold).width + 2 * pad,
                                usable_width() * 3 / 10);
  const TablePlan plan = plan_table(_left, _right, fractions, needs, min_name);
  const int numbers = plan.number_lines;

  // `top` is the first text line's top; a cell on number line k sits k lines lower.
  auto draw_cell = [&](size_t col, int top, const std::string& text, ReceiptFont font, bool white) {
    const TableCell& cell = plan.cells[col];
    const int width = _canvas.measure(text, font).width;
    int x;
    if (centred(col)) {
      x = cell.left + static_cast<int>(std::floor((cell.right - cell.left - width) / 2.0));
    } else if (col == 1) {
      x = cell.left + pad;
    } else {
      // Text too wide for its cell starts just inside the left boundary, so it doesn't run over
      // the column before it.
      x = std::max(cell.left + 1, cell.right - pad - width);
    }
    _canvas.text(x, top, text, font, white);
  };

  const int name_width = columns > 1 ? plan.cells[1].right - plan.cells[1].left : 0;
  std::vector<std::vector<std::string>> names;
  std::vector<int> heights;
  for (const auto& row : rows) {
    const std::string name = row.size() > 1 ? row[1] : "";
    names.push_back(_wrap(name, name_width - 2 * pad, ReceiptFont::normal));
    const int name_lines = static_cast<int>(std::max<size_t>(1, names.back().size()));
    // Row height is the wrapped name lines plus the number lines under them, with 3 pixels above
    // and below. With 20-pixel lines, a two-line name and one line of numbers take 66.
    heights.push_back(line_h * (name_lines + numbers) + 6);
  }

  const int top = y;
  const int band_bottom = top + line_h * (1 + numbers) + 8;
  // The band is filled before the headings, which are drawn in white on top of it.
  fill(top, band_bottom, true);
  for (size_t col = 0; col < columns && col < headings.size(); ++col) {
    const int line_no = plan.cells[col].line;
    // When numbers are stacked, the first heading is centred over the whole band while the others
    // stay on their own line. With 20-pixel lines and one number line the band is 48 high: that
    // heading starts at 14, the others at 3 or 23.
    const int text_top = numbers > 0 && col == 0 ? top + (band_bottom - top - line_h) / 2
                                                 : top + 3 + line_no * line_h;
    draw_cell(col, text_top, headings[col], ReceiptFont::bold, true);
  }

  int row_top = band_bottom;
  std::vector<std::pair<int, int>> number_spans;  // where the lines of numbers run, per row
  for (size_t r = 0; r < rows.size(); ++r) {
    const int height = heights[r];
    const int name_lines = static_cast<int>(std::max<size_t>(1, names[r].size()));
    for (size_t i = 0; i < names[r].size(); ++i) {
      _canvas.text(plan.cells[1].left + pad, row_top + 3 + static_cast<int>(i) * line_h,
                   names[r][i], ReceiptFont::normal, false);
    }
    const int centre_top = row_top + (height - line_h) / 2;
    for (size_t col = 0; col < columns && col < rows[r].size(); ++col) {
      if (col == 1) continue;
      const int line_no = plan.cells[col].line;
      const int text_top =
          line_no == 0 ? centre_top : row_top + 3 + (name_lines + line_no - 1) * line_h;
      draw_cell(col, text_top, rows[r][col], ReceiptFont::normal, false);
    }
    if (numbers > 0) number_spans.push_back({row_top + 3 + name_lines * line_h, row_top + height});
    row_top += height;
    line(row_top);
  }

  const int bottom = row_top;
  // The frame and column boundaries come last, since the bottom is known only after all rows are
  // placed.
  box(top, bottom);
  line(band_bottom);
  for (size_t col = 1; col < columns; ++col) {
    const TableCell& cell = plan.cells[col];
    if (cell.line == 0) {
      _canvas.line(cell.left, top, cell.left, bottom);
      continue;
    }
    if (cell.left == plan.cells[1].left) continue;  // first on its line: no inner boundary
    // Boundaries between stacked numbers run only beside the number lines, so they don't cut
    // through the name above.
    for (const auto& span : number_spans) {
      const int line_top = span.first + (cell.line - 1) * line_h;
      // The last number line's boundary goes on through the bottom padding to meet the row's rule.
      const int line_bottom = cell.line == numbers ? span.second : line_top + line_h;
      _canvas.line(cell.left, line_top, cell.left, line_bottom);
    }
  }
  return bottom + SECTION_GAP;
}

int ReceiptLayout::draw_totals(int y,
                               const std::vector<std::pair<std::string, std::string>>& rows) {
  if (rows.empty()) return y;
  const int pad = 8;
  struct Placed {
    ReceiptFont font;
    bool grand;
    bool stacked;  // label and value on two lines: together they are wider than the paper
    int line_h;
    int height;
  };
  // The first pass fixes each row's font and height, as the box needs the total before anything is
  // drawn.
  std::vector<Placed> placed;
  int total = 0;
  for (const auto& row : rows) {
    Placed p;
    // The exact label selects the large white-on-black style, so a changed label would print as a
    // normal row.
    p.grand = row.first == "GRAND TOTAL";
    p.font = p.grand ? ReceiptFont::grand : ReceiptFont::normal;
    p.line_h = _line_height(p.font);
    const int extra = p.grand ? 12 : 8;
    // Both texts, 8 pixels of padding on each side and a gap of 12 must fit: with 548 usable, up
    // to 520 pixels of text stay on one line.
    p.stacked = _canvas.measure(row.first, p.font).width +
                    _canvas.measure(row.second, p.font).width + 2 * pad + 12 >
                usable_width();
    p.height = p.line_h * (p.stacked ? 2 : 1) + extra;
    placed.push_back(p);
    total += p.height;
  }
  box(y, y + total);

  int top = y;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Placed& p = placed[i];
    const int bottom = top + p.height;
    if (p.grand) fill(top, bottom, true);
    const TextSize label = _canvas.measure(rows[i].first, p.font);
    const TextSize value = _canvas.measure(rows[i].second, p.font);
    if (p.stacked) {
      // The row's extra height is split evenly above and below the two lines: 6 pixels each for
      // the grand total, 4 for others.
      const int first = top + (p.height - 2 * p.line_h) / 2;
      _canvas.text(_left + pad, first, rows[i].first, p.font, p.grand);
      _canvas.text(std::max(_left + pad, _right - pad - value.width), first + p.line_h,
                   rows[i].second, p.font, p.grand);
    } else {
      _canvas.text(_left + pad, top + (p.height - label.height) / 2, rows[i].first, p.font,
                   p.grand);
      _canvas.text(_right - pad - value.width, top + (p.height - value.height) / 2, rows[i].second,
                   p.font, p.grand);
    }
    // No rule after the last row, where the box already has its bottom edge.
    if (i + 1 < rows.size()) line(bottom);
    top = bottom;
  }
  return top + SECTION_GAP;
}

int ReceiptLayout::draw_note_line(const std::string& text, int y) {
  // Indented by 4 pixels and wrapped 12 short of the usable width, which leaves 8 free on the
  // right.
  for (const std::string& piece : _wrap(text, usable_width() - 12, ReceiptFont::small)) {
    y = draw_text(_left + 4, y, piece, ReceiptFont::small);
  }
  return y;
}

}  // namespace kova
