#pragma once
// Where print_receipt sends a sale receipt for a spooler ("windows") printer: the receipt
// drawn through the printer driver (print_receipt_gdi). Replaceable so a test, or a till
// with another drawing back end, can route it elsewhere.
#include <functional>
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

using DrawnReceiptPrinter = std::function<bool(
    const Json& payload, const Json& session, const Json& settings, const Json& shop,
    const std::string& printer_name, const std::optional<std::string>& logo_path)>;

// Installs the drawn-receipt printer (an empty function restores the built-in one).
void install_drawn_receipt_printer(DrawnReceiptPrinter printer);
DrawnReceiptPrinter drawn_receipt_printer();

}  // namespace kova
