/*
 * Pins the exact text the number formatters return, through tables of values and a few single
 * calls. The fixed and grouped forms must round alike and differ only in their commas; the general
 * and shortest forms are checked on the same values to show where they part.
 */
#include "rules/number_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace kova {
namespace {

TEST(NumberFormat, FixedAndGroupedFollowTheRoundingRule) {
  struct Case {
    double value;
    int decimals;
    const char* grouped;
    const char* plain;
  };
  // Rounding works on the stored binary value, and only an exact tie goes to the even digit: 0.125
  // is exact and gives 0.12, 2.675 is stored just below the tie and gives 2.67, 0.05 just above it
  // and gives 0.1. These two formatters keep the minus on a rounded zero, as -0.001 shows.
  const Case cases[] = {
      {2.675, 2, "2.67", "2.67"},
      {0.125, 2, "0.12", "0.12"},
      {1234567.891, 2, "1,234,567.89", "1234567.89"},
      {-1234.5, 0, "-1,234", "-1234"},
      {-0.001, 2, "-0.00", "-0.00"},
      {999.995, 2, "1,000.00", "1000.00"},
      {1e21, 2, "1,000,000,000,000,000,000,000.00", "1000000000000000000000.00"},
      {0.5, 0, "0", "0"},
      {1.5, 0, "2", "2"},
      {123, 0, "123", "123"},
      {-1000000, 2, "-1,000,000.00", "-1000000.00"},
      {5e-324, 3, "0.000", "0.000"},
      {0.05, 1, "0.1", "0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_grouped(c.value, c.decimals), c.grouped) << c.value;
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.plain) << c.value;
  }
  EXPECT_EQ(format_amount(7500.5), "7,500.50");
  EXPECT_EQ(format_total(1596.5), "1,596");
  // A balance that rounds to nothing carries no sign; a real one keeps it.
  EXPECT_EQ(format_total(-0.4), "0");
  EXPECT_EQ(format_amount(-0.004), "0.00");
  EXPECT_EQ(format_total(-0.6), "-1");
  EXPECT_EQ(format_total(-1234.4), "-1,234");
  // Not a tie: the double nearest -0.005 lies slightly further from zero, so it rounds away and
  // keeps its sign.
  EXPECT_EQ(format_amount(-0.005), "-0.01");
  EXPECT_EQ(format_grouped_int(1234567), "1,234,567");
  EXPECT_EQ(format_grouped_int(-1000), "-1,000");
  EXPECT_EQ(format_grouped_int(999), "999");
}

TEST(NumberFormat, GeneralAndShortestForms) {
  struct Case {
    double value;
    const char* general;
    const char* shortest;
  };
  // General keeps six significant digits by default, so 999999.5 rounds up to a seventh digit and
  // turns into 1e+06. Shortest keeps just enough digits to read back the same double, marks whole
  // numbers with ".0" and turns to an exponent at 1e16.
  const Case cases[] = {
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-05", "1e-05"},
      {123456, "123456", "123456.0"},
      {1234567, "1.23457e+06", "1234567.0"},
      {999999.5, "1e+06", "999999.5"},
      {1e16, "1e+16", "1e+16"},
      {1e15, "1e+15", "1000000000000000.0"},
      {0.1, "0.1", "0.1"},
      {5.0, "5", "5.0"},
      {3.5, "3.5", "3.5"},
      {-2.5e-5, "-2.5e-05", "-2.5e-05"},
      {1e100, "1e+100", "1e+100"},
      {1.0 / 3, "0.333333", "0.3333333333333333"},
      {100.0, "100", "100.0"},
      {0.0, "0", "0.0"},
      {-0.0, "-0", "-0.0"},
      {2.675, "2.675", "2.675"},
      {123456789.123, "1.23457e+08", "123456789.123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_general(c.value), c.general) << c.shortest;
    EXPECT_EQ(format_shortest(c.value), c.shortest) << c.general;
  }
  EXPECT_EQ(format_general(2.5, 1), "2");  // exact tie to even
  EXPECT_EQ(format_general(1234.5678, 8), "1234.5678");
  EXPECT_EQ(format_shortest(std::numeric_limits<double>::infinity()), "inf");
}

}  // namespace
}  // namespace kova
