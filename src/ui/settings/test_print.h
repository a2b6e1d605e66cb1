#pragma once
// The fixed test receipt of the settings dialog and how it is sent.
#include <string>

#include "rules/json.h"

namespace kova {

// The test sale of today: invoice "TEST", two items, 550 in all, paid in cash.
Json test_sale_payload();
// The tenant settings printed at the top of the test receipt.
Json test_print_tenant();
// Builds the test receipt for the paper (58 mm: 32 characters, else 48) with the default
// logo and sends it through the printer transport; throws ThermalPrintError.
void send_test_print(const std::string& printer_type, const std::string& address, int paper_width);

}  // namespace kova
