/*
 * Draws a receipt line as an image on the same character grid the printer uses, for text its code
 * page cannot hold. raster_line paints the cells outside the spans one by one, box characters as
 * strokes and the rest as centred glyphs, then lays each span's text over its own cells and hands
 * the finished image to grey_to_escpos. fits_code_page tells whether a text survives the code
 * page, and wrap_utf8 breaks text into lines by character rather than by byte.
 */
#include "printing/text_raster.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QVector>
#include <algorithm>

#include "printing/cp437.h"
#include "printing/logo_raster.h"
#include "printing/receipt_fonts.h"
#include "printing/receipt_text.h"

namespace kova {
namespace {

// Sized in pixels, not points, so the text keeps its height within the 24-dot line whatever the
// screen's resolution.
constexpr int PIXEL_SIZE = 20;

QFont _font(const QString& family, bool bold, bool mono) {
  QFont font(family);
  // The hint steers Qt to another fixed-width font when the named family is not installed.
  if (mono) font.setStyleHint(QFont::Monospace);
  font.setPixelSize(PIXEL_SIZE);
  font.setBold(bold);
  return font;
}

// The box characters of code page 437 as lines: which arms leave the centre.
struct Arms {
  bool left, right, up, down;
};

// Fills `arms` and returns true only for the listed bytes; otherwise `arms` stays as it was. For
// example 0xDA, the top left corner, has arms to the right and down.
bool _box(unsigned char b, Arms& arms) {
  switch (b) {
    case 0xC4: arms = {true, true, false, false}; return true;
    case 0xB3: arms = {false, false, true, true}; return true;
    case 0xDA: arms = {false, true, false, true}; return true;
    case 0xBF: arms = {true, false, false, true}; return true;
    case 0xC0: arms = {false, true, true, false}; return true;
    case 0xD9: arms = {true, false, true, false}; return true;
    case 0xC2: arms = {true, true, false, true}; return true;
    case 0xC1: arms = {true, true, true, false}; return true;
    case 0xC3: arms = {false, true, true, true}; return true;
    case 0xB4: arms = {true, false, true, true}; return true;
    case 0xC5: arms = {true, true, true, true}; return true;
    default: return false;
  }
}

// Strokes are two dots thick and cross at columns 5-6 and rows 11-12 of the 12 x 24 cell. Each arm
// runs from that crossing to the cell's edge, so lines in neighbouring cells meet without a gap.
void _draw_box(QPainter& p, int x, Arms a) {
  const int cx = x + RASTER_CHAR_DOTS / 2 - 1;
  const int cy = RASTER_LINE_DOTS / 2 - 1;
  if (a.left) p.fillRect(x, cy, cx - x + 2, 2, Qt::black);
  if (a.right) p.fillRect(cx, cy, x + RASTER_CHAR_DOTS - cx, 2, Qt::black);
  if (a.up) p.fillRect(cx, 0, 2, cy + 2, Qt::black);
  if (a.down) p.fillRect(cx, cy, 2, RASTER_LINE_DOTS - cy, Qt::black);
}

void _draw_span(QPainter& p, const RasterSpan& span, bool bold) {
  const QString text = QString::fromStdString(span.utf8);
  const QFont font = _font(FONT_NAME, bold, false);
  const QFontMetrics metrics(font);
  const int room = span.chars * RASTER_CHAR_DOTS;
  const int left = span.first_char * RASTER_CHAR_DOTS;
  const int width = std::max(1, metrics.horizontalAdvance(text));
  // Only text that is too wide is squeezed, and only sideways. A span of 10 characters has 120
  // dots, so text 150 dots wide is scaled by 0.8, while text 90 dots wide keeps its size and is
  // placed by `align`.
  const double squeeze = width > room ? static_cast<double>(room) / width : 1.0;
  const int drawn = static_cast<int>(width * squeeze);
  int x = left;
  if (span.align == 'r') x = left + room - drawn;
  if (span.align == 'c') x = left + (room - drawn) / 2;
  p.save();
  // The clip is set before translate and scale, so it is in line coordinates and keeps overhanging
  // strokes out of the neighbouring cells.
  p.setClipRect(left, 0, room, RASTER_LINE_DOTS);
  p.translate(x, 0);
  p.scale(squeeze, 1.0);
  p.setFont(font);
  p.setPen(Qt::black);
  const int baseline = (RASTER_LINE_DOTS + metrics.ascent() - metrics.descent()) / 2;
  p.drawText(0, baseline, text);
  p.restore();
}

}  // namespace

// Encodes and decodes again: a character the code page lacks comes back as something else, so the
// texts differ. A real question mark comes back unchanged and passes.
bool fits_code_page(const std::string& utf8) {
  std::string back;
  for (char b : encode_cp437(utf8)) back += decode_cp437(static_cast<unsigned char>(b));
  return back == utf8;
}

std::string raster_line(const std::string& cp_line, const std::vector<RasterSpan>& spans,
                        bool bold) {
  // Qt's fonts need a QGuiApplication. The cast also gives null when there is no application at
  // all, so both cases end here.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  // `cp_line` holds one byte per cell, so its size is the width in characters: 48 bytes make an
  // image 576 dots wide.
  const int chars = static_cast<int>(cp_line.size());
  QImage image(chars * RASTER_CHAR_DOTS, RASTER_LINE_DOTS, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  auto in_span = [&](int i) {
    return std::any_of(spans.begin(), spans.end(), [i](const RasterSpan& s) {
      return i >= s.first_char && i < s.first_char + s.chars;
    });
  };
  const QFont mono = _font("DejaVu Sans Mono", bold, true);
  const QFontMetrics mono_metrics(mono);
  p.setFont(mono);
  p.setPen(Qt::black);
  for (int i = 0; i < chars; ++i) {
    if (in_span(i)) continue;
    const unsigned char b = static_cast<unsigned char>(cp_line[static_cast<std::size_t>(i)]);
    Arms arms{};
    if (_box(b, arms)) {
      _draw_box(p, i * RASTER_CHAR_DOTS, arms);
    } else if (b != ' ') {
      const QString glyph = QString::fromStdString(decode_cp437(b));
      const int x =
          i * RASTER_CHAR_DOTS + (RASTER_CHAR_DOTS - mono_metrics.horizontalAdvance(glyph)) / 2;
      p.drawText(x, (RASTER_LINE_DOTS + mono_metrics.ascent() - mono_metrics.descent()) / 2, glyph);
    }
  }
  for (const RasterSpan& span : spans) _draw_span(p, span, bold);
  // The painter must finish before the image is read.
  p.end();
  return grey_to_escpos(image);
}

std::vector<std::string> wrap_utf8(const std::string& utf8, int width) {
  // Wrap a one-byte-per-character stand-in, then map each piece back to its characters.
  const std::u32string codes = QString::fromStdString(utf8).toStdU32String();
  std::string stand_in;
  for (const char32_t c : codes) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
      stand_in.push_back(' ');
    else
      stand_in.push_back(c < 0x80 ? static_cast<char>(c) : 'x');
  }
  std::vector<std::string> out;
  std::size_t cursor = 0;
  for (const std::string& piece : wrap_words(stand_in, width)) {
    // Searching from the end of the previous piece keeps repeated words apart: with "tea tea"
    // split in two, the second search starts at 3 and finds offset 4, not 0 again.
    const std::size_t at = stand_in.find(piece, cursor);
    if (at == std::string::npos) return {utf8};
    out.push_back(QString::fromStdU32String(codes.substr(at, piece.size())).toStdString());
    cursor = at + piece.size();
  }
  return out;
}

}  // namespace kova
