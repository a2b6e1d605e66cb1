/*
 * Prints one drawn page on a named printer, lengthening the paper when the content does not fit.
 * The draw callback runs once, against a recorder, and the recording is then replayed onto the
 * real page, so both canvases must share the same width and resolution.
 */
#include "platform/qt_page_printer.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <algorithm>
#include <stdexcept>

#include "printing/painter_canvas.h"
#include "printing/receipt_layout.h"
#include "printing/recording_canvas.h"

namespace kova {

std::string QtPagePrinter::default_printer() {
  return QPrinterInfo::defaultPrinterName().toStdString();
}

void QtPagePrinter::print_page(const std::string& printer_name, const std::string& document_name,
                               const std::function<int(ReceiptCanvas&)>& draw) {
  const QString name = QString::fromStdString(printer_name);
  // Checked first, so that an unknown name is reported as such before a QPrinter is set up.
  if (QPrinterInfo::printerInfo(name).isNull()) {
    throw std::runtime_error("Printer '" + printer_name + "' was not found.");
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(name);
  printer.setDocName(QString::fromStdString(document_name));
  printer.setFullPage(false);
  const int dpi = printer.resolution();
  const int width = printer.pageRect(QPrinter::DevicePixel).toRect().width();

  // Drawn first onto a recorder: the page must be known to be long enough before it starts.
  RecordingCanvas recorder(width, dpi);
  const int end = draw(recorder);
  // The recorder may have drawn lower than the position draw returned, so the larger one counts.
  const int needed = std::max(end, recorder.bottom()) + SECTION_GAP;
  const int available = printer.pageRect(QPrinter::DevicePixel).toRect().height();
  if (needed > available) {
    // A roll printer takes a page as long as the receipt.
    const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    // Dots become millimetres at 25.4 per inch: 1200 missing dots at 600 dpi add 50.8 mm.
    const double extra_mm = (needed - available) * 25.4 / dpi;
    printer.setPageSize(QPageSize(QSizeF(paper.width(), paper.height() + extra_mm),
                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    throw std::runtime_error("could not start a print job on '" + printer_name + "'");
  }
  PainterCanvas target(painter, width, dpi);
  recorder.replay(target);
  painter.end();
}

}  // namespace kova
