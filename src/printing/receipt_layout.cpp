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

namespace kova {
namespace {

std::string _utf8(const QString& text) { return text.toStdString(); }

}  // namespace

ReceiptLayout::ReceiptLayout(ReceiptCanvas& canvas) : _canvas(canvas) {}

int ReceiptLayout::start() {
  _left = SIDE_MARGIN;
  _right = _canvas.page_width() - SIDE_MARGIN;
  return _canvas.top_offset() + MARGIN_TOP;
}

int ReceiptLayout::_line_height(ReceiptFont font) const { return _canvas.measure("Xg", font).height; }

int ReceiptLayout::draw_text(int x, int y, const std::string& text, ReceiptFont font) {
  _canvas.text(x, y, text, font, false);
  return y + _canvas.measure(text, font).height + LINE_GAP;
}

int ReceiptLayout::center_text(const std::string& text, int y, ReceiptFont font) {
  const int width = _canvas.measure(text, font).width;
  const int x = _left + static_cast<int>(std::floor((usable_width() - width) / 2.0));
  return draw_text(x, y, text, font);
}

int ReceiptLayout::split_row(const std::string& left_text, const std::string& right_text, int y,
                             ReceiptFont font) {
  const TextSize l = _canvas.measure(left_text, font);
  const TextSize r = _canvas.measure(right_text, font);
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
    y = center_text(piece, y, font);
  }
  return y;
}

void ReceiptLayout::line(int y) { _canvas.line(_left, y, _right, y); }

void ReceiptLayout::dashed_line(int y) {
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
  if (words.isEmpty()) return {""};
  auto width = [&](const QString& s) { return _canvas.measure(_utf8(s), font).width; };

  QStringList pieces;
  for (const QString& word : words) {
    if (width(word) <= limit) {
      pieces << word;
      continue;
    }
    QString piece;
    for (const uint code : word.toUcs4()) {
      const QString ch = QString::fromUcs4(&code, 1);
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
  logo = trim_logo_margins(logo, 245);
  const double scale = std::min({LOGO_WIDTH_LIMIT * usable_width() / logo.width(),
                                 static_cast<double>(LOGO_MAX_HEIGHT_PX) / logo.height(), 1.0});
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

  std::vector<int> bounds{_left};
  for (size_t i = 0; i < columns; ++i) {
    bounds.push_back(bounds.back() + static_cast<int>(fractions[i] * usable_width()));
  }
  bounds.back() = _right;

  auto draw_cell = [&](size_t col, int top, const std::string& text, ReceiptFont font,
                       bool white) {
    const int cell_left = bounds[col];
    const int cell_right = bounds[col + 1];
    const int width = _canvas.measure(text, font).width;
    int x;
    if (col == 0 || col == 2) {
      x = cell_left + static_cast<int>(std::floor((cell_right - cell_left - width) / 2.0));
    } else if (col == 1) {
      x = cell_left + pad;
    } else {
      x = cell_right - pad - width;
    }
    _canvas.text(x, top, text, font, white);
  };

  std::vector<std::vector<std::string>> names;
  std::vector<int> heights;
  for (const auto& row : rows) {
    const std::string name = row.size() > 1 ? row[1] : "";
    names.push_back(_wrap(name, bounds[2] - bounds[1] - 2 * pad, ReceiptFont::normal));
    heights.push_back(line_h * static_cast<int>(std::max<size_t>(1, names.back().size())) + 6);
  }

  const int top = y;
  const int band_bottom = top + line_h + 8;
  fill(top, band_bottom, true);
  for (size_t col = 0; col < columns && col < headings.size(); ++col) {
    draw_cell(col, top + 3, headings[col], ReceiptFont::bold, true);
  }

  int row_top = band_bottom;
  for (size_t r = 0; r < rows.size(); ++r) {
    const int height = heights[r];
    for (size_t i = 0; i < names[r].size(); ++i) {
      _canvas.text(bounds[1] + pad, row_top + 3 + static_cast<int>(i) * line_h, names[r][i],
                   ReceiptFont::normal, false);
    }
    const int text_top = row_top + (height - line_h) / 2;
    for (size_t col = 0; col < columns && col < rows[r].size(); ++col) {
      if (col == 1) continue;
      draw_cell(col, text_top, rows[r][col], ReceiptFont::normal, false);
    }
    row_top += height;
    line(row_top);
  }

  const int bottom = row_top;
  box(top, bottom);
  line(band_bottom);
  for (size_t col = 1; col < columns; ++col) _canvas.line(bounds[col], top, bounds[col], bottom);
  return bottom + SECTION_GAP;
}

int ReceiptLayout::draw_totals(int y, const std::vector<std::pair<std::string, std::string>>& rows) {
  if (rows.empty()) return y;
  const int pad = 8;
  struct Placed {
    ReceiptFont font;
    bool grand;
    bool stacked;  // label and value on two lines: together they are wider than the paper
    int line_h;
    int height;
  };
  std::vector<Placed> placed;
  int total = 0;
  for (const auto& row : rows) {
    Placed p;
    p.grand = row.first == "GRAND TOTAL";
    p.font = p.grand ? ReceiptFont::grand : ReceiptFont::normal;
    p.line_h = _line_height(p.font);
    const int extra = p.grand ? 12 : 8;
    p.stacked = _canvas.measure(row.first, p.font).width + _canvas.measure(row.second, p.font).width +
                    2 * pad + 12 > usable_width();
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
      const int first = top + (p.height - 2 * p.line_h) / 2;
      _canvas.text(_left + pad, first, rows[i].first, p.font, p.grand);
      _canvas.text(std::max(_left + pad, _right - pad - value.width), first + p.line_h,
                   rows[i].second, p.font, p.grand);
    } else {
      _canvas.text(_left + pad, top + (p.height - label.height) / 2, rows[i].first, p.font, p.grand);
      _canvas.text(_right - pad - value.width, top + (p.height - value.height) / 2, rows[i].second,
                   p.font, p.grand);
    }
    if (i + 1 < rows.size()) line(bottom);
    top = bottom;
  }
  return top + SECTION_GAP;
}

int ReceiptLayout::draw_note_line(const std::string& text, int y) {
  for (const std::string& piece : _wrap(text, usable_width() - 12, ReceiptFont::small)) {
    y = draw_text(_left + 4, y, piece, ReceiptFont::small);
  }
  return y;
}

}  // namespace kova
