/*
 * Renders a fixed sale under a fixed shop heading and hands the bytes to the printer transport.
 * The printer and paper come in as arguments rather than from stored settings. Only the date in
 * the sale varies.
 */
#include "ui/settings/test_print.h"

#include "core/clock.h"
#include "printing/printer_transport.h"
#include "printing/receipt_builder.h"

namespace kova {

// The sums are literals and must be kept in step by hand: 2 x 100 + 1 x 350 = 550, fully paid.
Json test_sale_payload() {
  return Json{
      {"invoice_no", "TEST"},
      {"saletype", "cash"},
      {"saledate", Clock::current().today().toString("yyyy-MM-dd").toStdString()},
      {"customer_text", "Test Customer"},
      {"products",
       Json::array({Json{{"name", "Test Item 1"}, {"qty", 2}, {"price", 100}, {"total", 200}},
                    Json{{"name", "Test Item 2"}, {"qty", 1}, {"price", 350}, {"total", 350}}})},
      {"sub_total", 550},
      {"flat_discount", 0},
      {"grand_total", 550},
      {"received_amount", 550},
      {"total_received_all", 550}};
}

Json test_print_tenant() {
  return Json{{"business_name", "KOVA TEST PRINT"}, {"business_address", "This is a test receipt"}};
}

void send_test_print(const std::string& printer_type, const std::string& address, int paper_width) {
  const int width = receipt_chars(paper_width);
  const std::string bytes = build_receipt(test_sale_payload(), nullptr, test_print_tenant(), width);
  send_to_printer(bytes, printer_type, address);
}

}  // namespace kova
