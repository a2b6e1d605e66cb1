// The drawn receipt on a real printer through the installed page printer.
#include <QString>
#include <exception>

#include "printing/drawn_receipt.h"
#include "printing/page_printer.h"
#include "printing/receipt_data.h"
#include "printing/thermal_print_error.h"

namespace kova {

void print_drawn_page(const std::optional<std::string>& printer_name,
                      const std::string& document_name,
                      const std::function<int(ReceiptCanvas&)>& draw) {
  // The local shared pointer keeps this printer alive for the whole job, even if another one is
  // installed meanwhile.
  const auto pages = installed_page_printer();
  if (!pages) {
    throw ThermalPrintError(
        "Drawn receipts cannot be printed here: printer driver printing support is not installed.");
  }
  // A name of spaces alone trims to empty and so means the default printer, like an absent one.
  std::string name =
      printer_name ? QString::fromStdString(*printer_name).trimmed().toStdString() : "";
  try {
    if (name.empty()) name = pages->default_printer();
  } catch (const std::exception&) {
    // A failed lookup counts as having no default, so both cases end in the same error below.
    name.clear();
  }
  if (name.empty()) throw ThermalPrintError("No printer name given and no default printer set.");

  try {
    pages->print_page(name, document_name, draw);
  } catch (const ThermalPrintError&) {
    // Passed on unchanged, so its message does not gain the prefix added to other exceptions.
    throw;
  } catch (const std::exception& e) {
    throw ThermalPrintError(std::string("GDI print failed: ") + e.what());
  }
}

bool print_receipt_gdi(const Json& payload, const Json& session, const Json& settings,
                       const Json& shop, const std::optional<std::string>& printer_name,
                       const std::optional<std::string>& logo_path) {
  // Read once: the document name and the page come from the same receipt.
  const Receipt receipt = read_receipt(payload, session, settings, shop);
  // The receipt is captured by reference and outlives the call that draws it.
  print_drawn_page(printer_name, "Invoice #" + receipt.meta.invoice_no,
                   [&](ReceiptCanvas& canvas) { return draw_receipt(canvas, receipt, logo_path); });
  // Failure leaves as an exception, so true is the only value returned.
  return true;
}

}  // namespace kova
