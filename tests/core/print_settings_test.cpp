// The printer settings read once, and paper width to characters per line.
#include "core/print_settings.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(PrintSettings, PaperWidthReadsAs58OnlyWhenItSays58) {
  // A number or a text with blanks around it can say 58. The other values here, 76, null, true and
  // the text "58.5" among them, read as 80 and raise no error.
  const std::pair<Json, int> cases[] = {
      {58, 58},      {58.0, 58}, {"58", 58},  {" 58 ", 58}, {80, 80},     {76, 80},
      {nullptr, 80}, {"", 80},   {"abc", 80}, {true, 80},   {"58.5", 80}, {Json::array(), 80}};
  for (const auto& [value, mm] : cases) EXPECT_EQ(paper_width_mm(value), mm) << value.dump();
}

TEST(PrintSettings, ReceiptsAndSlipsOnEachPaper) {
  EXPECT_EQ(receipt_chars(58), 32);
  EXPECT_EQ(receipt_chars(80), 48);
  // A width of 0 gets the 80 mm count, not the narrow one.
  EXPECT_EQ(receipt_chars(0), 48);
  // Slips match receipts at 58 mm, but at 80 mm they are narrower, 42 characters against 48.
  EXPECT_EQ(slip_chars(58), 32);
  EXPECT_EQ(slip_chars(80), 42);
}

TEST(PrintSettings, ReadFromTheSettingsMap) {
  const PrintSettings p = PrintSettings::from({{"use_thermal", "no"},
                                               {"printer_type", "  "},
                                               {"printer_address", " 127.0.0.1:9100 "},
                                               {"paper_width", "58"},
                                               {"open_cash_drawer", "sometimes"}});
  EXPECT_FALSE(p.use_thermal);
  EXPECT_EQ(p.printer_type, "windows");  // a blank type is the spooler
  EXPECT_EQ(p.printer_address, "127.0.0.1:9100");
  EXPECT_EQ(p.receipt_chars(), 32);
  EXPECT_EQ(p.slip_chars(), 32);
  EXPECT_TRUE(p.open_cash_drawer);  // unreadable keeps the default
  // With null for a map the defaults stand: thermal printing on, 80 mm paper.
  const PrintSettings none = PrintSettings::from(nullptr);
  EXPECT_TRUE(none.use_thermal);
  EXPECT_EQ(none.paper_width_mm, 80);
}

}  // namespace
}  // namespace kova
