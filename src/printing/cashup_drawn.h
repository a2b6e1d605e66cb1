#pragma once
// The X or Z report drawn like the receipt (TrueType text, drawn rules): as an image for
// 58 mm or 80 mm paper, as a PNG file, or printed through the printer driver.
#include <string>

#include "core/cashup_report.h"

class QImage;

namespace kova {

class ReceiptCanvas;

// Lays the report out on `canvas`; returns the y below the last drawing.
int render_cashup(ReceiptCanvas& canvas, const CashupReport& report, const std::string& shop_name);

// A white image `width_px` wide (576 for 80 mm, 384 for 58 mm at 203 dpi).
QImage render_cashup_image(const CashupReport& report, int width_px, int dpi = 203,
                           const std::string& shop_name = {});
// Throws ThermalPrintError when the file cannot be written. `width_chars`: 48 or 32.
void render_cashup_png(const std::string& file, const CashupReport& report, int width_chars,
                       const std::string& shop_name = {});
// Prints on the named printer (empty: the default). Throws ThermalPrintError.
void print_cashup_drawn(const CashupReport& report, const std::string& printer_name,
                        const std::string& shop_name = {});

}  // namespace kova
