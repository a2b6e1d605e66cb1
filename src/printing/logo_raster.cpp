/*
 * Turns a logo file into an ESC/POS raster image. The picture is laid over white as grey, trimmed,
 * shrunk to the dot limits, dithered to black and white and packed eight dots to a byte. Trimming
 * comes before scaling so that blank margins do not use up the space allowed. An unreadable file
 * gives an empty string, which adds nothing to a print job.
 */
#include "printing/logo_raster.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <vector>

namespace kova {
namespace {

// Luma of ITU-R 601-2, rounded.
int _grey(QRgb c) { return (qRed(c) * 19595 + qGreen(c) * 38470 + qBlue(c) * 7471 + 0x8000) >> 16; }

// The picture composited over white as 8-bit grey.
QImage _grey_over_white(const QImage& source) {
  // ARGB32 holds colours not yet multiplied by alpha, which the blend below relies on, and lets
  // each row be read as QRgb values.
  const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
  QImage grey(argb.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* out = grey.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb c = in[x];
      const int a = qAlpha(c);
      // Mixes in white by the missing opacity, with 127 added for rounding: black at alpha 128
      // gives 127.
      const auto over = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
      out[x] = static_cast<uchar>(_grey(qRgb(over(qRed(c)), over(qGreen(c)), over(qBlue(c)))));
    }
  }
  return grey;
}

// Smooth scaling may return another pixel format, while later steps read one grey byte per pixel,
// hence the conversion.
QImage _scaled(const QImage& image, int w, int h) {
  return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace

QImage trim_logo_margins(const QImage& image, int threshold) {
  if (image.isNull()) return image;
  const QImage grey = image.format() == QImage::Format_Grayscale8 ? image : _grey_over_white(image);
  // The box starts inside out, so the first dark pixel sets all four sides, and right stays -1 if
  // there is none.
  int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) {
      if (row[x] < threshold) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // A picture with no pixel below the threshold is returned whole instead of as an empty cut.
  if (right < 0) return image;
  if (left == 0 && top == 0 && right == grey.width() - 1 && bottom == grey.height() - 1)
    return image;
  // Both edges belong to the box, hence the + 1: left 10 and right 19 make a width of 10.
  return image.copy(left, top, right - left + 1, bottom - top + 1);
}

std::string image_to_escpos(const std::string& path, int max_width_dots, int max_height_dots) {
  QImage source;
  if (path.empty() || !source.load(QString::fromStdString(path)) || source.isNull()) return {};
  QImage img = trim_logo_margins(_grey_over_white(source), 245);

  if (img.width() > max_width_dots && max_width_dots > 0) {
    const double ratio = static_cast<double>(max_width_dots) / img.width();
    img = _scaled(img, max_width_dots, std::max(1, static_cast<int>(img.height() * ratio)));
  }
  // Height is checked on the picture already fitted to the width. With limits of 400 by 100, 800 x
  // 300 first becomes 400 x 150, then 266 x 100. A limit of 0 or less switches its check off, and
  // the minimum of 1 keeps a thin logo from vanishing.
  if (img.height() > max_height_dots && max_height_dots > 0) {
    const double ratio = static_cast<double>(max_height_dots) / img.height();
    img = _scaled(img, std::max(1, static_cast<int>(img.width() * ratio)), max_height_dots);
  }

  return grey_to_escpos(img);
}

std::string grey_to_escpos(const QImage& grey) {
  const QImage img = grey.format() == QImage::Format_Grayscale8 ? grey : _grey_over_white(grey);
  const int w = img.width();
  const int h = img.height();
  // Rows must fill whole bytes, so a width of 100 is padded to 104; the buffer starts at 255,
  // which leaves the extra columns white.
  const int padded = (w + 7) / 8 * 8;
  // Floyd-Steinberg error diffusion to black and white, on a padded grey buffer.
  std::vector<int> buf(static_cast<std::size_t>(padded) * static_cast<std::size_t>(h), 255);
  for (int y = 0; y < h; ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < w; ++x) buf[static_cast<std::size_t>(y * padded + x)] = row[x];
  }
  const int bytes_per_row = padded / 8;
  std::string out;
  out.reserve(8 + static_cast<std::size_t>(bytes_per_row * h));
  out += std::string("\x1d\x76\x30\x00", 4);
  // Width goes out in bytes and height in dots, low byte first: a height of 300 is sent as 44, 1.
  out.push_back(static_cast<char>(bytes_per_row & 0xFF));
  out.push_back(static_cast<char>((bytes_per_row >> 8) & 0xFF));
  out.push_back(static_cast<char>(h & 0xFF));
  out.push_back(static_cast<char>((h >> 8) & 0xFF));
  std::string row_bytes(static_cast<std::size_t>(bytes_per_row), '\0');
  for (int y = 0; y < h; ++y) {
    std::fill(row_bytes.begin(), row_bytes.end(), '\0');
    for (int x = 0; x < padded; ++x) {
      int& px = buf[static_cast<std::size_t>(y * padded + x)];
      // Error passed on from neighbours can push a value outside 0 to 255.
      const int old = std::clamp(px, 0, 255);
      const int value = old < 128 ? 0 : 255;
      // The difference between the wanted grey and the printed dot is passed on: a 100 printed as
      // black leaves 100, of which the right neighbour gets 43.
      const int err = old - value;
      // A set bit prints black and the leftmost dot is the highest bit, so x = 10 sets 0x20 in
      // byte 1.
      if (value == 0)
        row_bytes[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      auto spread = [&](int dx, int dy, int weight) {
        const int nx = x + dx;
        const int ny = y + dy;
        // Error that would fall outside the picture is dropped.
        if (nx < 0 || nx >= padded || ny >= h) return;
        buf[static_cast<std::size_t>(ny * padded + nx)] += err * weight / 16;
      };
      // The four weights add up to 16 and reach only pixels to the right or in the next row, which
      // the loop has yet to visit.
      spread(1, 0, 7);
      spread(-1, 1, 3);
      spread(0, 1, 5);
      spread(1, 1, 1);
    }
    out += row_bytes;
  }
  return out;
}

}  // namespace kova
