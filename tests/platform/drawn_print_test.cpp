// The drawn receipt through Qt's printing, as the till installs it.
#include <gtest/gtest.h>

#include "platform/printing_platform.h"
#include "printing/drawn_receipt.h"
#include "printing/page_printer.h"
#include "printing/spooler.h"
#include "printing/thermal_print_error.h"
#include "printing/usb_port.h"

namespace kova {
namespace {

// Every option object is empty and the printer name is made up, so the error must come from
// looking the printer up; its text is compared whole, with that name in quotes.
TEST(DrawnPrint, UnknownPrinterIsAPrintError) {
  install_printing_platform();
  const Json payload = {
      {"invoice_no", "INV-9"},
      {"products", {{{"name", "Tea"}, {"qty", 1}, {"price", 50}, {"total", 50}}}}};
  try {
    print_receipt_gdi(payload, Json::object(), Json::object(), Json::object(),
                      std::string("kova-no-such-printer"), std::string(""));
    // Without this a call that returned normally would pass, since the check sits in the catch
    // block.
    ADD_FAILURE() << "printing to a printer that does not exist succeeded";
  } catch (const ThermalPrintError& e) {
    EXPECT_EQ(std::string(e.what()),
              "GDI print failed: Printer 'kova-no-such-printer' was not found.");
  }
  // Installed back ends outlive a test, so they are cleared for whichever test runs next.
  install_page_printer(nullptr);
  install_spooler(nullptr);
  install_usb_port(nullptr);
}

}  // namespace
}  // namespace kova
