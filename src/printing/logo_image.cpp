/*
 * Paints the loaded picture onto a white canvas of the same size, so clear areas turn white and
 * half-clear ones are blended.
 */
#include "printing/logo_image.h"

#include <QPainter>
#include <QString>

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

}  // namespace kova
