/*
 * Checks pricing arithmetic with fixed inputs and worked-out results, going from reading loose
 * numbers and rounding up to price choice, whole lines, invoice totals and the stored form of a
 * line. Several tests walk a local table and attach the row's input or name to a failure, so a
 * broken row can be told from its neighbours. No fixture or variable is shared between tests.
 * Doubles are compared with EXPECT_EQ, so a result must match the expected double exactly, without
 * tolerance.
 */
#include "rules/pricing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kova {
namespace {

// The fallback answers for null, blank, non-numeric and non-scalar input, while a readable value
// wins even when it is zero: false with fallback 5 gives 0. Text must be a number from end to end
// once outer space and commas are gone, so "12abc" yields the fallback and not 12.
TEST(Num, ReadsLooseValues) {
  struct Case {
    Json value;
    double fallback;
    double expected;
  };
  // Overflow and underflow part ways here: "1e999" gives the fallback, but "1e-999" gives 0
  // although its fallback is 7. The no-break space literal is split before "12" because a hex
  // escape takes in every hex digit that follows it.
  const Case cases[] = {
      {nullptr, 0.0, 0.0},
      {nullptr, 1.0, 1.0},
      {true, 0.0, 1.0},
      {false, 5.0, 0.0},
      {12, 0.0, 12.0},
      {2.5, 0.0, 2.5},
      {"7,500", 0.0, 7500.0},
      {"7,500.50", 0.0, 7500.5},
      {"12 ", 0.0, 12.0},
      {"\xC2\xA0"
       "12\xE2\x80\x83",
       0.0, 12.0},
      {"  -3.25\t", 0.0, -3.25},
      {"1e3", 0.0, 1000.0},
      {".5", 0.0, 0.5},
      {"5.", 0.0, 5.0},
      {"+4", 0.0, 4.0},
      {"", 9.0, 9.0},
      {"   ", 9.0, 9.0},
      {",", 9.0, 9.0},
      {"abc", 0.0, 0.0},
      {"abc", 1.0, 1.0},
      {"12abc", 0.0, 0.0},
      {"nan", 0.0, 0.0},
      {"inf", 3.0, 3.0},
      {"1e999", 0.0, 0.0},
      {"1e-999", 7.0, 0.0},
      {"1.2.3", 0.0, 0.0},
      {Json::array({1}), 4.0, 4.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_num(c.value, c.fallback), c.expected) << c.value.dump();
  }
}

TEST(Num, ParsingIgnoresTheProcessLocale) {
  // QCoreApplication has already taken the environment's locale; a decimal comma locale
  // must not change what "1.5" means.
  EXPECT_EQ(_num("1.5"), 1.5);
  EXPECT_EQ(_num("0.1"), 0.1);
}

// A tie exists only if the stored double sits exactly halfway. 0.125 does, so 12.5 hundredths go
// to the even 12 and 0.375 goes up to 38; decimals such as 0.00005 have no exact double and go to
// whichever side their stored value lies on.
TEST(RoundTo, ExactTiesGoToEvenOnTheBinaryValue) {
  struct Case {
    double value;
    int places;
    double expected;
  };
  // The last rows guard the extremes: 1e300 must survive without overflowing when scaled,
  // 4503599627370495.5 is about the largest size at which a double still holds a half, and 25
  // places, more than a double carries, must return the value unchanged.
  const Case cases[] = {
      {2.675, 2, 2.67},  // the double lies just below 2.675
      {0.125, 2, 0.12},
      {0.375, 2, 0.38},
      {1.005, 2, 1.0},
      {2.5, 0, 2.0},
      {3.5, 0, 4.0},
      {-2.5, 0, -2.0},
      {0.5, 0, 0.0},
      {1.5, 0, 2.0},
      {-0.125, 2, -0.12},
      {1234.56785, 4, 1234.5678},
      {0.00005, 4, 0.0001},
      {1e300, 2, 1e300},
      {123456789012.34567, 4, 123456789012.3457},
      {4503599627370495.5, 0, 4503599627370496.0},
      {0.1 + 0.2, 2, 0.3},
      {5e-324, 4, 0.0},
      {1.23456789, 25, 1.23456789},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_to(c.value, c.places), c.expected) << c.value << " to " << c.places;
  }
  // Negative zero equals zero under EXPECT_EQ, so the kept sign needs signbit to be seen.
  EXPECT_TRUE(std::signbit(round_to(-0.001, 2)));
  EXPECT_EQ(round_to_int(2.5), 2);
  EXPECT_EQ(round_to_int(-2.5), -2);
  EXPECT_EQ(round_to_int(1000.5), 1000);
  EXPECT_EQ(round_to_int(1001.5), 1002);
  EXPECT_EQ(round_to_int(-7.51), -8);
  // The literal is 2^53 + 1, which no double can hold; it has already become 9007199254740992
  // before the call.
  EXPECT_EQ(round_to_int(9007199254740993.0), 9007199254740992LL);
}

// A quantity that reaches cotton_size takes the wholesale price whatever the rate name or list
// mode says; below it, list mode reads list_rate and otherwise the named rate decides. The
// quantity may be text, as the "50" row shows.
TEST(PriceForRate, PicksTheRateFieldWithItsFallbacks) {
  const Json product = {{"l_sale_price", 100},   {"price", 90},      {"whole_sale_price", 80},
                        {"supplier_price", "0"}, {"type_3", "75.5"}, {"list_rate", 120},
                        {"cotton_size", 50}};
  // Zero prices tell the two fallback chains apart: normal mode moves on from l_sale_price to
  // price and gives 90, while list mode stops at l_sale_price and gives 0.
  const Json no_local = {{"l_sale_price", 0}, {"price", 90}, {"list_rate", 0}};
  struct Case {
    const Json* product;
    const char* rate;
    bool list_mode;
    Json qty;
    double expected;
  };
  const Case cases[] = {
      {&product, "local_sale", false, 1, 100},
      {&product, "wholesale", false, 1, 80},
      {&product, "supplier", false, 1, 100},  // zero rate falls back to the local price
      {&product, "type_3", false, 1, 75.5},
      {&product, "unknown", false, 1, 100},
      {&product, "local_sale", true, 1, 120},
      {&product, "wholesale", true, 49, 120},
      {&product, "local_sale", false, 49, 100},
      {&product, "local_sale", false, 50, 80},  // bale: wholesale from the bale size on
      {&product, "local_sale", true, "50", 80},
      {&no_local, "local_sale", false, 1, 90},
      {&no_local, "local_sale", true, 1, 0},  // list mode falls back to l_sale_price only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(price_for_rate(*c.product, c.rate, c.list_mode, c.qty), c.expected)
        << c.rate << " list=" << c.list_mode << " qty=" << c.qty.dump();
  }
  // The bale price has no fallback: with a zero wholesale price the result is 0, not the local
  // price of 10.
  const Json bale_free = {{"cotton_size", 50}, {"whole_sale_price", 0}, {"l_sale_price", 10}};
  EXPECT_EQ(price_for_rate(bale_free, "local_sale", true, 50), 0.0);
}

// Outside list mode the product's disc applies whatever the rate. In list mode a rate with its own
// discount field uses that field even when it is missing, which counts as 0; only a rate without
// such a field goes back to disc.
TEST(DiscountForRate, ListModeReadsTheRateDiscountField) {
  const Json product = {{"disc", 5}, {"local_sale_per", 7}, {"whole_sale_per", "8"}};
  EXPECT_EQ(discount_for_rate(product, "wholesale", false), 5);
  EXPECT_EQ(discount_for_rate(product, "local_sale", true), 7);
  EXPECT_EQ(discount_for_rate(product, "wholesale", true), 8);
  EXPECT_EQ(discount_for_rate(product, "supplier", true), 0);  // named field missing
  EXPECT_EQ(discount_for_rate(product, "type_1", true), 5);    // no entry: disc
}

// Units are packs plus pieces divided by pack size, so 2 packs and 3 pieces of 6 make 2.5. A pack
// size that is zero, blank, unreadable or null counts as 1, which avoids dividing by zero and
// turns 5 pieces into 5 units.
TEST(UnitsFor, FoldsPiecesIntoPacks) {
  EXPECT_EQ(units_for(2, 3, 6), 2.5);
  EXPECT_EQ(units_for(0, 5, 0), 5);
  EXPECT_EQ(units_for(0, 5, ""), 5);
  EXPECT_EQ(units_for(0, 5, "abc"), 5);
  EXPECT_EQ(units_for(0, 5, nullptr), 5);
  EXPECT_EQ(units_for("1,000", nullptr, 12), 1000);
}

// The arguments are, in order: price, quantity, pieces, bonus, pack size, discount percent,
// discount amount, extra discount percent, GST percent, further tax percent, schedule text,
// minimum rate and the lock switch. The percent comes off before the amount: 200 less 10% is 180,
// less 5 is 175. The extra discount comes off the line total instead: 4 × 50 less 10% is 180, with
// the rate left at 50.
TEST(CalculateLine, AppliesDiscountsTaxesAndTheLock) {
  struct Case {
    const char* name;
    LineResult r;
    double before, gst, ftax, taxed, total, disc, amount;
    bool violation, reset;
  };
  // With the lock on, a discounted rate under the minimum loses its discounts and the reset flag
  // is set; the violation flag tells whether the undiscounted rate is still too low. For price
  // 100, 10% off and minimum 95, 90 is too low, so 100 is restored without a violation. With
  // minimum 110 and 17% GST the violation stays, although the taxed rate is 117, because the rate
  // before tax is 100. Zero or negative units skip both checks.
  const Case cases[] = {
      {"plain", calculate_line(100, 2), 100, 0, 0, 100, 200, 0, 0, false, false},
      {"percent then amount", calculate_line(200, 1, 0, 0, 1, 10, 5), 175, 0, 0, 175, 175, 10, 5,
       false, false},
      {"gst and further tax", calculate_line(100, 3, 0, 0, 1, 0, 0, 0, 17, 3), 100, 17, 3, 120, 360,
       0, 0, false, false},
      {"third schedule keeps further tax",
       calculate_line(100, 1, 0, 0, 1, 0, 0, 0, 17, 3, "Goods at 3rd Schedule rate"), 100, 0, 3,
       103, 103, 0, 0, false, false},
      {"schedule match is case-sensitive",
       calculate_line(100, 1, 0, 0, 1, 0, 0, 0, 17, 0, "3RD SCHEDULE"), 100, 17, 0, 117, 117, 0, 0,
       false, false},
      {"extra discount on the line total", calculate_line(50, 4, 0, 0, 1, 0, 0, 10), 50, 0, 0, 50,
       180, 0, 0, false, false},
      {"pieces", calculate_line(120, 2, 3, 0, 6), 120, 0, 0, 120, 300, 0, 0, false, false},
      {"bonus is no money", calculate_line(10, 1, 0, 99), 10, 0, 0, 10, 10, 0, 0, false, false},
      {"lock removes discounts", calculate_line(100, 1, 0, 0, 1, 10, 0, 0, 0, 0, "", 95), 100, 0, 0,
       100, 100, 0, 0, false, true},
      {"lock with tax counted", calculate_line(100, 1, 0, 0, 1, 10, 0, 0, 17, 0, "", 110), 100, 17,
       0, 117, 117, 0, 0, true, true},
      {"landing exactly on the minimum keeps the discount",
       calculate_line(100, 1, 0, 0, 1, 10, 0, 0, 0, 0, "", 90), 90, 0, 0, 90, 90, 10, 0, false,
       false},
      {"lock never raises a price", calculate_line(80, 1, 0, 0, 1, 10, 0, 0, 0, 0, "", 95), 80, 0,
       0, 80, 80, 0, 0, true, true},
      {"violation without discount stays", calculate_line(80, 2, 0, 0, 1, 0, 0, 0, 0, 0, "", 95),
       80, 0, 0, 80, 160, 0, 0, true, false},
      {"zero units never reset", calculate_line(100, 0, 0, 0, 1, 10, 0, 0, 0, 0, "", 95), 90, 0, 0,
       90, 0, 10, 0, false, false},
      {"negative quantity never reset", calculate_line(100, -2, 0, 0, 1, 10, 0, 5, 0, 0, "", 95),
       90, 0, 0, 90, -171, 10, 0, false, false},
      {"lock off", calculate_line(100, 1, 0, 0, 1, 10, 0, 0, 0, 0, "", 95, false), 90, 0, 0, 90, 90,
       10, 0, false, false},
      {"loose text inputs",
       calculate_line("1,000", "2", "", nullptr, "", "5", "", "", "", "", nullptr, nullptr), 950, 0,
       0, 950, 1900, 5, 0, false, false},
      {"rounding of the line", calculate_line(0.335, 1, 0, 0, 1, 0, 0, 0, 0, 0), 0.335, 0, 0, 0.335,
       0.34, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    // The calculations already ran while the table was built, so the trace names the row for the
    // comparisons only.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.r.before_tax, c.before);
    EXPECT_EQ(c.r.gst_amount, c.gst);
    EXPECT_EQ(c.r.f_tax_amount, c.ftax);
    EXPECT_EQ(c.r.taxed_rate, c.taxed);
    EXPECT_EQ(c.r.total, c.total);
    EXPECT_EQ(c.r.disc_percent, c.disc);
    EXPECT_EQ(c.r.disc_amount, c.amount);
    EXPECT_EQ(c.r.min_rate_violation, c.violation);
    EXPECT_EQ(c.r.discount_reset, c.reset);
  }
}

// The lines add up to 1500.5, reading the null total as 0. Less 100, plus 50 and 0.5, that makes
// 1451, and 10% tax on this sum is 145.1. Units are 2.5 + 1 + 4 = 7.5, the last line's zero pack
// size counting as 1.
TEST(CalculateInvoice, RollsUpLinesAndRoundsTheGrandTotal) {
  const std::vector<Json> lines = {
      {{"total", 500.25}, {"qty", 2}, {"pcs", 3}, {"p_per_pack", 6}},
      {{"total", "1,000.25"}, {"qty", 1}},
      {{"total", nullptr}, {"qty", 0}, {"pcs", 4}, {"p_per_pack", 0}},
  };
  InvoiceTotals t = calculate_invoice(lines, "100", 50, 0.5, 10);
  EXPECT_EQ(t.sub_total, 1500.5);
  EXPECT_EQ(t.flat_discount, 100);
  EXPECT_EQ(t.transport_charges, 50);
  EXPECT_EQ(t.other_charges, 0.5);
  EXPECT_EQ(t.tax_percent, 10);
  EXPECT_EQ(t.tax_amount, 145.1);
  EXPECT_EQ(t.grand_total, 1596);  // 1451 + 145.1
  EXPECT_EQ(t.total_units, 7.5);
  EXPECT_EQ(t.line_count, 3);

  InvoiceTotals none = calculate_invoice(std::vector<Json>{});
  EXPECT_EQ(none.sub_total, 0);
  EXPECT_EQ(none.grand_total, 0);
  EXPECT_EQ(none.line_count, 0);

  // Whole-number rounding of the grand total sends ties to the even neighbour, so 1000.5 goes down
  // and 1001.5 goes up.
  EXPECT_EQ(calculate_invoice(Json::array({{{"total", 1000.5}}})).grand_total, 1000);
  EXPECT_EQ(calculate_invoice(Json::array({{{"total", 1001.5}}})).grand_total, 1002);
  EXPECT_EQ(calculate_invoice(Json("not a list")).line_count, 0);
}

TEST(LineToPayload, KeysInOrderAndNumbersAsNumbers) {
  const Json row = {{"prod_id", 7},
                    {"code", "P1"},
                    {"name", "Soap"},
                    {"qty", "2"},
                    {"pcs", 1},
                    {"bags", "3"},
                    {"price", "1,200"},
                    {"gst", 17},
                    {"p_per_pack", 0},
                    {"total", 10.5},
                    {"line_uid", "u-1"},
                    {"variant_id", 0},
                    {"_product", {{"x", 1}}}};
  Json item = line_to_payload(row);
  std::vector<std::string> keys;
  for (auto it = item.begin(); it != item.end(); ++it) keys.push_back(it.key());
  // This order is not alphabetical, so the comparison also relies on Json keeping keys in
  // insertion order. Fields absent from the row still appear, bags comes out as bags_qty, and
  // _product is left out.
  const std::vector<std::string> expected = {
      "id",    "code",     "name",       "qty",       "pcs",    "bonus",      "bags_qty",
      "price", "gst",      "f_tax",      "disc",      "to",     "extra_disc", "p_per_pack",
      "total", "line_uid", "variant_id", "serial_id", "spec_a", "spec_b"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(item["id"], 7);
  // Json compares numbers across integer and float types, so the value check alone would accept an
  // integer 2.
  EXPECT_TRUE(item["qty"].is_number_float());
  EXPECT_EQ(item["qty"], 2.0);
  EXPECT_EQ(item["bags_qty"], 3.0);
  EXPECT_EQ(item["price"], 1200.0);
  EXPECT_EQ(item["p_per_pack"], 1.0);
  // A zero or blank variant_id becomes null, while a real one such as 12 passes through.
  EXPECT_TRUE(item["variant_id"].is_null());
  EXPECT_TRUE(item["serial_id"].is_null());
  EXPECT_EQ(item["spec_a"], "");

  Json bare = line_to_payload(Json::object());
  EXPECT_EQ(bare["id"], 0);
  EXPECT_EQ(bare["code"], "");
  EXPECT_EQ(bare["line_uid"], "");
  // A filled id wins over prod_id; a blank id gives way to it, so the last of these rows yields 9.
  EXPECT_EQ(line_to_payload({{"id", 3}, {"prod_id", 9}, {"variant_id", 12}})["variant_id"], 12);
  EXPECT_EQ(line_to_payload({{"id", 3}, {"prod_id", 9}})["id"], 3);
  EXPECT_EQ(line_to_payload({{"id", ""}, {"prod_id", 9}, {"variant_id", ""}})["id"], 9);
  EXPECT_TRUE(line_to_payload({{"variant_id", ""}})["variant_id"].is_null());
}

}  // namespace
}  // namespace kova
