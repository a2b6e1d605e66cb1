// The support tool's text view reads receipts back for people.
#include "printing/escpos_text_view.h"

#include <gtest/gtest.h>

#include "printing/receipt_builder.h"

namespace kova {
namespace {

TEST(EscposTextView, ShowsTextMarksAndCommandsInPlainWords) {
  const Json payload = {{"invoice_no", "INV-57"},
                        {"saledate", "2026-09-08 10:00"},
                        {"cash_customer_name", "Zoë"},
                        {"products", {{{"name", "Tea"}, {"qty", 1}, {"price", 90}, {"total", 90}}}},
                        {"grand_total", 90}};
  const std::string view = escpos_text_view(
      build_receipt(payload, nullptr, {{"business_name", "Kova"}}, 32, std::string()));
  EXPECT_NE(view.find("**KOVA**\n"), std::string::npos);
  EXPECT_NE(view.find("Customer: Zo\u00eb\n"), std::string::npos);  // ë exists in code page 437
  EXPECT_NE(view.find("\u2590 **\u2502Sn\u2502Name"), std::string::npos);
  // The symbol carries only the digits 57 of INV-57, while the bold line beneath it shows the
  // whole number.
  EXPECT_NE(view.find("[barcode CODE128 57]\n**INV-57**\n"), std::string::npos);
  EXPECT_EQ(view.substr(view.size() - 6), "[cut]\n");
  // The length 10 is passed because the literal holds zero bytes, which would otherwise end the
  // string early. The width is 2 bytes of 8 dots, hence 16, the height is 1 row, and the last 2
  // bytes are image data.
  EXPECT_EQ(escpos_text_view(std::string("\x1d\x76\x30\x00\x02\x00\x01\x00\xff\x00", 10)),
            "[image 16 x 1 dots]\n");
}

}  // namespace
}  // namespace kova
