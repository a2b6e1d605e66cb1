// The drawn receipt on a real printer through Qt's printing (CUPS here, GDI on Windows).
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <exception>

#include "printing/drawn_receipt.h"
#include "printing/painter_canvas.h"
#include "printing/receipt_layout.h"
#include "printing/recording_canvas.h"
#include "printing/thermal_print_error.h"

namespace kova {

bool print_receipt_gdi(const Json& payload, const Json& session, const Json& settings,
                       const Json& shop, const std::optional<std::string>& printer_name,
                       const std::optional<std::string>& logo_path) {
  QString name = printer_name ? QString::fromStdString(*printer_name).trimmed() : QString();
  if (name.isEmpty()) name = QPrinterInfo::defaultPrinterName();
  if (name.isEmpty()) throw ThermalPrintError("No printer name given and no default printer set.");

  try {
    if (QPrinterInfo::printerInfo(name).isNull()) {
      throw std::runtime_error("Printer '" + name.toStdString() + "' was not found.");
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    printer.setDocName(QString::fromStdString(receipt_document_name(payload, session, settings)));
    printer.setFullPage(false);
    const int dpi = printer.resolution();
    const int width = printer.pageRect(QPrinter::DevicePixel).toRect().width();

    RecordingCanvas recorder(width, dpi);
    const int end = _render(recorder, payload, session, settings, shop, logo_path);
    const int needed = std::max(end, recorder.bottom()) + SECTION_GAP;
    const int available = printer.pageRect(QPrinter::DevicePixel).toRect().height();
    if (needed > available) {
      // A roll printer takes a page as long as the receipt.
      const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
      const double extra_mm = (needed - available) * 25.4 / dpi;
      printer.setPageSize(QPageSize(QSizeF(paper.width(), paper.height() + extra_mm),
                                    QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
      throw std::runtime_error("could not start a print job on '" + name.toStdString() + "'");
    }
    PainterCanvas target(painter, width, dpi);
    recorder.replay(target);
    painter.end();
  } catch (const ThermalPrintError&) {
    throw;
  } catch (const std::exception& e) {
    throw ThermalPrintError(std::string("GDI print failed: ") + e.what());
  }
  return true;
}

}  // namespace kova
