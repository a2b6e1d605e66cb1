// Text the printer's code page lacks prints as a raster line drawn with the receipt
// font; everything around it stays plain code page text.
#include <gtest/gtest.h>

#include "escpos_decoder.h"
#include "printing/receipt_builder.h"
#include "printing/text_raster.h"

namespace kova {
namespace {

Json sale(const std::string& first_name) {
  return Json{{"invoice_no", "INV-12"},
              {"saledate", "2026-09-10"},
              {"cash_customer_name", "Walk-in"},
              {"products",
               {{{"name", first_name}, {"qty", 1}, {"price", 150}, {"total", 150}},
                {{"name", "Rusk"}, {"qty", 2}, {"price", 60}, {"total", 120}}}},
              {"grand_total", 270}};
}

TEST(EscposRasterText, CodePageCheck) {
  EXPECT_TRUE(fits_code_page("Café 1.5Ltr ─│"));
  EXPECT_TRUE(fits_code_page("What?"));
  EXPECT_FALSE(fits_code_page("چائے"));
  EXPECT_FALSE(fits_code_page("Tea \u2014 large"));
  EXPECT_FALSE(fits_code_page("\u2615"));
}

TEST(EscposRasterText, UrduNameIsARasterRowInPlaceOfItsGridRow) {
  for (int width : {48, 32}) {
    const auto plain =
        test::decode_escpos(build_receipt(sale("Chai"), nullptr, nullptr, width, std::string()));
    const auto urdu = test::decode_escpos(
        build_receipt(sale("\u0686\u0627\u0626\u06d2"), nullptr, nullptr, width, std::string()));
    ASSERT_EQ(plain.size(), urdu.size()) << width;
    std::size_t at = 0;
    int differences = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == urdu[i]) continue;
      ++differences;
      at = i;
    }
    // Exactly one line differs: the first item's row, now one text line high and the
    // paper's full width; the grid lines above and below it are the same text as before.
    ASSERT_EQ(differences, 1) << width;
    EXPECT_NE(plain[at].find("Chai"), std::string::npos);
    EXPECT_EQ(urdu[at], "[raster " + std::to_string(width * 12) + "x24]");
    EXPECT_EQ(urdu[at - 1].substr(0, 3), "├");
    EXPECT_EQ(urdu[at + 1].substr(0, 3), "├");
  }
}

TEST(EscposRasterText, RasterRowKeepsTheGridAndDrawsTheName) {
  // The raster line carries the row's vertical bars at the same dots as the text grid,
  // and ink inside the name cell.
  const std::string line =
      "\xB3 1 \xB3" + std::string(20, ' ') + "\xB3 1  \xB3    150\xB3     150\xB3";
  ASSERT_EQ(line.size(), 48u);
  const std::string bytes =
      raster_line(line, {{5, 20, "\u0686\u0627\u0626\u06d2 \u2615", 'l'}}, true);
  ASSERT_GT(bytes.size(), 8u);
  ASSERT_EQ(bytes.substr(0, 4), std::string("\x1d\x76\x30\x00", 4));
  const int row_bytes =
      static_cast<unsigned char>(bytes[4]) | (static_cast<unsigned char>(bytes[5]) << 8);
  const int rows =
      static_cast<unsigned char>(bytes[6]) | (static_cast<unsigned char>(bytes[7]) << 8);
  ASSERT_EQ(row_bytes, 72);
  ASSERT_EQ(rows, 24);
  ASSERT_EQ(bytes.size(), 8u + 72u * 24u);
  auto ink = [&](int x, int y) {
    const unsigned char b =
        static_cast<unsigned char>(bytes[8 + static_cast<std::size_t>(y * row_bytes + x / 8)]);
    return (b & (0x80 >> (x % 8))) != 0;
  };
  auto column_ink = [&](int from, int to) {
    int dots = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = from; x < to; ++x) dots += ink(x, y) ? 1 : 0;
    return dots;
  };
  // Bars at characters 0, 4 and 25: dots 0-11, 48-59 and 300-311 are inked top to bottom.
  for (int bar : {0, 4, 25, 47}) EXPECT_GE(column_ink(bar * 12, bar * 12 + 12), 24) << bar;
  EXPECT_GT(column_ink(5 * 12, 25 * 12), 40);           // the name
  EXPECT_EQ(column_ink(6 * 12 + 200, 25 * 12 - 2), 0);  // a short name leaves the cell's end blank
}

}  // namespace
}  // namespace kova
