#pragma once
// The X or Z report on the thermal printer: a character grid of the receipt's width
// (receipt_chars), amounts right-aligned and never shortened, a long label
// wrapped above its amount. The same grid read back as text is what the screen shows.
#include <string>
#include <vector>

#include "core/cashup_report.h"

namespace kova {

// The report's lines as printed, in UTF-8.
std::vector<std::string> cashup_text_lines(const CashupReport& report, int width,
                                           const std::string& shop_name = {});
// Raw ESC/POS bytes (code page 437), ending in a feed and a cut.
std::string build_cashup_escpos(const CashupReport& report, int width,
                                const std::string& shop_name = {});

// Prints the report like a receipt: drawn through the printer driver for "windows", else
// the ESC/POS bytes through the printer transport. Throws ThermalPrintError.
void print_cashup(const CashupReport& report, const std::string& type, const std::string& address,
                  int width, const std::string& shop_name = {});

}  // namespace kova
