#include "printing/logo_image.h"

#include <QPainter>
#include <QString>
#include <algorithm>

namespace kova {

QImage load_logo_over_white(const std::string& path) {
  QImage source(QString::fromStdString(path));
  if (source.isNull()) return {};
  QImage canvas(source.size(), QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  painter.drawImage(0, 0, source.convertToFormat(QImage::Format_ARGB32));
  painter.end();
  return canvas;
}

QImage _crop_to_ink(const QImage& image, int threshold) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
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
  if (right < 0) return image;
  const QRect box(left, top, right - left + 1, bottom - top + 1);
  return box == image.rect() ? image : image.copy(box);
}

}  // namespace kova
