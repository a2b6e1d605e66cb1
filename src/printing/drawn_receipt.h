#pragma once
// The sale receipt drawn through a printer driver: the same content as the character
// receipt, laid out with a TrueType font, a black heading band, drawn grid lines, boxed
// totals and a scaled logo. Drawn first onto a recorder, then onto the real page.
#include <functional>
#include <optional>
#include <string>

#include "rules/json.h"

class QImage;

namespace kova {

class ReceiptCanvas;
struct Receipt;

// Lays the receipt out on `canvas`; returns the y below the last drawing.
// `logo_path` absent or empty means the default logo.
int draw_receipt(ReceiptCanvas& canvas, const Receipt& receipt,
                 const std::optional<std::string>& logo_path);
// The same read from the sale payload (read_receipt).
int render_receipt(ReceiptCanvas& canvas, const Json& payload, const Json& session,
                   const Json& settings, const Json& shop,
                   const std::optional<std::string>& logo_path);

// The document name of a receipt: "Invoice #{}" with the invoice or slip number.
std::string receipt_document_name(const Json& payload, const Json& session, const Json& settings);

// Prints to the named printer (absent: the system default) through the installed page
// printer (printing/page_printer.h). Returns true; throws ThermalPrintError.
bool print_receipt_gdi(const Json& payload, const Json& session, const Json& settings,
                       const Json& shop, const std::optional<std::string>& printer_name,
                       const std::optional<std::string>& logo_path);

// Any drawn page as a white image `width_px` wide at `dpi`, as tall as `draw` drew plus a
// bottom margin; `draw` returns the y below its last drawing.
QImage draw_page_image(int width_px, int dpi, const std::function<int(ReceiptCanvas&)>& draw);

// Any drawn page on the named printer (absent or blank: the system default) through the
// installed page printer. Throws ThermalPrintError.
void print_drawn_page(const std::optional<std::string>& printer_name,
                      const std::string& document_name,
                      const std::function<int(ReceiptCanvas&)>& draw);

// The receipt as a white image `width_px` wide at `dpi` (576 at 203 for 80 mm paper),
// exactly as tall as what was drawn plus a bottom margin.
QImage receipt_image(const Receipt& receipt, const std::optional<std::string>& logo_path,
                     int width_px = 576, int dpi = 203);
QImage render_receipt_image(const Json& payload, const Json& session, const Json& settings,
                            const Json& shop, const std::optional<std::string>& logo_path,
                            int width_px = 576, int dpi = 203);

}  // namespace kova
