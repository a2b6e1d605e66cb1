/*
 * Draws a receipt into an image at the print-head width and saves it as PNG, turning a failed
 * write into a ThermalPrintError.
 */
#include "printing/receipt_png.h"

#include <QImage>
#include <QImageWriter>
#include <QString>

#include "printing/drawn_receipt.h"
#include "printing/thermal_print_error.h"

namespace kova {

// There are just two widths: anything under 48 characters, 42 for example, is drawn at 384 pixels.
int drawn_width_px(int width_chars) { return width_chars >= 48 ? 576 : 384; }

void render_receipt_png(const std::string& file, const Json& payload, const Json& session,
                        const Json& settings, const Json& shop,
                        const std::optional<std::string>& logo_path, int width_chars) {
  const QImage image = render_receipt_image(payload, session, settings, shop, logo_path,
                                            drawn_width_px(width_chars), 203);
  QImageWriter writer(QString::fromStdString(file), "png");
  if (!writer.write(image)) {
    throw ThermalPrintError("Could not write " + file + ": " + writer.errorString().toStdString());
  }
}

}  // namespace kova
