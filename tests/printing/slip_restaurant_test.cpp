// Restaurant slips: whole texts for representative orders, and the formatting rules.
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>

#include "printing/restaurant_slips.h"

namespace kova {
namespace {

// Builds kitchen tickets, pre-bills and final receipts from JSON orders and checks the text they
// give. AT is passed in as the printing time, so the date lines come out the same on every run.
// Whole layouts are compared line by line through lines_of, while single rules are checked by
// searching the text for a piece of it. Paper 58 gives 32 columns and paper 80 gives 42, and the
// expected strings count their spaces to those widths.
const QDateTime AT(QDate(2025, 9, 4), QTime(15, 7));

// Splits at each line feed and keeps the padding spaces, so widths can still be measured. After
// the loop start is one past the last line feed, which equals the size only when nothing follows
// it. For "a\nb" the result is just "a", start is 2 and the size 3, so the check fails but the
// test goes on.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  EXPECT_EQ(start, text.size()) << "text must end with a line feed";
  return out;
}

// Centred lines are padded on the right too. Removing that padding keeps expected strings short,
// while the leading spaces still prove the centring.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Mode and category arrive with stray spaces and in the wrong case, and must print trimmed and in
// capitals. Order number 0 with the offline flag set gives the OFFLINE heading and a reference in
// place of a number.
TEST(SlipKot, WholeTicketForAnOfflineOrderWithACategory) {
  const Json payload = {{"mode", " Dining "}, {"table_name", "T-4"}, {"remarks", "less spicy"}};
  // One item for each rule: a name too long for its line, cut to 38 characters so that " x 2"
  // still fits in 42; a fractional quantity with a note beneath it; and an empty name, printed as
  // Product, whose text quantity "2.0" becomes 2.
  const Json items = {{{"name", "Chicken Karahi Full With Extra Naan And Raita"}, {"qty", 2}},
                      {{"name", "Tea"}, {"qty", 1.5}, {"note", "no sugar"}},
                      {{"name", ""}, {"qty", "2.0"}}};
  // Only the first 12 of these 32 characters are printed.
  const std::string ref = "0123456789abcdef0123456789abcdef";
  const std::string text = build_kot_text(0, payload, items, " grill ", true, ref, 80, AT);
  const std::vector<std::string> expected = {
      "                   KOT                    ",
      "                 OFFLINE                  ",
      "            Ref: 0123456789ab             ",
      "                  GRILL                   ",
      std::string(42, '-'),
      "Type: DINING",
      "Table: T-4",
      "Time: 2025-09-04 03:07PM",
      "Remarks: less spicy",
      std::string(42, '-'),
      "Chicken Karahi Full With Extra Naan An x 2",
      "Tea                                  x 1.5",
      "  Note: no sugar",
      "Product                                x 2",
      std::string(42, '-'),
      "           Kitchen Copy - GRILL           ",
  };
  EXPECT_EQ(lines_of(text), expected);
}

// An empty payload and an empty item list must still give a readable ticket: the type falls back
// to RESTAURANT, the table to a dash, and one line says there is nothing to cook.
TEST(SlipKot, OrderNumberWinsAndEmptyListSaysSo) {
  const std::vector<std::string> lines =
      lines_of(build_kot_text(57, Json::object(), Json::array(), "", false, "abc", 58, AT));
  // Stops the test here if the ticket is short, because the checks below index up to lines[9].
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(rtrim(lines[1]), "           Order #57");
  // Measured without rtrim: the 9 characters of "Order #57" get 11 spaces in front and 12 behind,
  // filling all 32 columns.
  EXPECT_EQ(lines[1].size(), 32u);
  EXPECT_EQ(lines[3], "Type: RESTAURANT");
  EXPECT_EQ(lines[4], "Table: -");
  EXPECT_EQ(lines[6], std::string(32, '-'));
  EXPECT_EQ(rtrim(lines[7]), "      No new items for KOT");
  EXPECT_EQ(lines[8], std::string(32, '-'));
  EXPECT_EQ(rtrim(lines[9]), "          Kitchen Copy");
  // A reference was passed in, but with a real order number it must not appear on any line.
  for (const std::string& l : lines) EXPECT_EQ(l.find("Ref:"), std::string::npos);
}

// The empty first phone must leave no blank line, so only the second number is printed. The shop
// name is stored in mixed case and printed in capitals.
const Json SHOP = {{"shop_name", "Karachi Grill"},
                   {"address", "Main Road"},
                   {"phone_1", ""},
                   {"phone_2", "0300-1"}};

// The discount counts per unit: Biryani gives 2 x (350 - 50) = 600. Raita's discount of 100
// exceeds its rate of 80.50, and the line total stops at 0 instead of going negative.
TEST(SlipPreBill, DeliveryWithChargesTaxAndCustomer) {
  const Json payload = {{"mode", "delivery"},
                        {"items",
                         {{{"name", "Biryani"}, {"qty", 2}, {"rate", 350}, {"discount", 50}},
                          {{"name", "Raita"}, {"qty", 1}, {"rate", 80.5}, {"discount", 100}}}},
                        {"customer_name", "Ali"},
                        {"customer_address", "House 7"},
                        {"totals", {{"tax_percent", 16}}}};
  // A null grand_total falls back to net_total. The slip prints the totals it is given and does
  // not add them up: 600 + 150 + 96 is 846, yet 1,246.50 is expected. Whole amounts print without
  // decimals, others with two.
  const Json totals = {{"sub_total", 600},   {"discount", 0},    {"service_amount", 0},
                       {"charges", 150},     {"tax_amount", 96}, {"grand_total", nullptr},
                       {"net_total", 1246.5}};
  const std::vector<std::string> expected = {
      "              KARACHI GRILL               ",
      "                Main Road                 ",
      "                  0300-1                  ",
      std::string(42, '-'),
      "                 PRE-BILL                 ",
      "                Order #12                 ",
      std::string(42, '-'),
      "Type: DELIVERY",
      "Table: -",
      "Date: 2025-09-04 03:07PM",
      std::string(42, '-'),
      "Item / Qty x Rate                    Total",
      std::string(42, '-'),
      "Biryani",
      "2 x 350                                600",
      "Raita",
      "1 x 80.50                                0",
      std::string(42, '-'),
      "Subtotal                               600",
      "Discount                                 0",
      "Service                                  0",
      "Delivery Charges                       150",
      "Tax (16%)                               96",
      std::string(42, '='),
      "GRAND TOTAL                       1,246.50",
      std::string(42, '='),
      std::string(42, '-'),
      "             Delivery Details             ",
      "Name: Ali",
      "Address: House 7",
      std::string(42, '-'),
      "                Thank you                 ",
  };
  EXPECT_EQ(lines_of(build_preprint_text("12", payload, totals, SHOP, false, "", 80, AT)),
            expected);
}

// The details block needs both a delivery order and a customer. Each pass has only one of the two,
// so the block must stay away both times.
TEST(SlipPreBill, NoDetailsBlockWithoutCustomerOrForDining) {
  for (const char* mode : {"delivery", "dining"}) {
    Json payload = {{"mode", mode}, {"items", Json::array()}};
    if (std::string(mode) == "dining") payload["customer_name"] = "Ali";
    // Null totals and a null shop are accepted, and amounts then print as 0. With no tax
    // percentage given, the label is plain "Tax" without brackets.
    const std::string text = build_preprint_text(1, payload, Json(), Json(), false, "", 80, AT);
    EXPECT_EQ(text.find("Details"), std::string::npos) << mode;
    EXPECT_NE(text.find("Tax                                      0\n"), std::string::npos) << text;
    // The same charges line is labelled by mode.
    EXPECT_NE(text.find(mode == std::string("dining") ? "Other Charges" : "Delivery Charges"),
              std::string::npos);
  }
}

TEST(SlipFinal, PaymentBlockStandsBeforeThanks) {
  // No items are needed, since only the heading and the end of the receipt are compared.
  const Json payload = {{"mode", "takeaway"}, {"items", Json::array()}};
  const Json totals = {{"grand_total", 1350}};
  // 1,500 received against 1,350 leaves 150 change and nothing due, which makes the status PAID.
  const Json payment = {
      {"received_amount", 1500}, {"change_amount", 150}, {"due_amount", 0}, {"bank_name", "Cash"}};
  std::vector<std::string> lines = lines_of(
      build_final_receipt_text(0, payload, totals, payment, Json(), true, "ref-1", 80, AT));
  // Takes 12 lines from the end, so the receipt must have at least that many. The first of them is
  // skipped in the comparison below, which covers the remaining 11.
  const std::vector<std::string> tail(lines.end() - 12, lines.end());
  const std::vector<std::string> expected_tail = {
      std::string(42, '='),
      std::string(42, '-'),
      std::string(42, '-'),
      "                 PAYMENT                  ",
      "Tender                                Cash",
      "Received                             1,500",
      "Change                                 150",
      "Status                                PAID",
      "Sync                               PENDING",
      std::string(42, '-'),
      "                Thank you                 ",
  };
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()), expected_tail);
  EXPECT_EQ(rtrim(lines[1]), "          OFFLINE FINAL RECEIPT");
  EXPECT_EQ(rtrim(lines[2]), "                Ref: ref-1");

  // A part payment. The due amount is printed as passed in, 350.25, and not worked out as 1350 -
  // 1000. With no change amount and the offline flag off, the Change and Sync lines are left out
  // altogether.
  const std::string due = build_final_receipt_text(
      3, payload, totals, {{"received_amount", 1000}, {"due_amount", 350.25}}, Json(), false, "",
      80, AT);
  EXPECT_NE(due.find("FINAL RECEIPT"), std::string::npos);
  EXPECT_EQ(due.find("PRE-BILL"), std::string::npos);
  EXPECT_NE(due.find("Due                                 350.25\n"), std::string::npos) << due;
  EXPECT_NE(due.find("Status                                 DUE\n"), std::string::npos);
  EXPECT_EQ(due.find("Change"), std::string::npos);
  EXPECT_EQ(due.find("Sync"), std::string::npos);
}

// A credit bill names the customer it is charged to, and names no tender when nothing
// was paid at the till.
TEST(SlipFinal, ACreditBillNamesTheCustomerAndNoTenderWhenNothingWasPaid) {
  // The credit mode is what turns the customer block into "Credit Customer"; the dining test above
  // has a customer too and gets no block.
  const Json payload = {{"mode", "credit"},
                        {"customer_name", "Hotel Account"},
                        {"customer_phone", "0301"},
                        {"items", Json::array()}};
  const std::string text = build_final_receipt_text(9, payload, {{"grand_total", 800}},
                                                    {{"received_amount", 0}, {"due_amount", 800}},
                                                    Json(), false, "", 80, AT);
  EXPECT_NE(text.find("Credit Customer"), std::string::npos) << text;
  EXPECT_NE(text.find("Name: Hotel Account"), std::string::npos);
  // With 0 received there is no tender line, nor may a cash label appear in its place.
  EXPECT_EQ(text.find("Tender"), std::string::npos);
  EXPECT_EQ(text.find("Cash in Hand"), std::string::npos);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// Seven-digit prices: a line whose numbers do not fit beside each other puts the total
// on a line of its own, right-aligned; no number on a slip is ever cut.
TEST(SlipLargeAmounts, NumbersStayWholeOnBothWidths) {
  // 1000 x 1,250,000.50 makes 1,250,000,500, so quantity and rate take 19 characters and the total
  // 13. The short Tea line checks that small amounts keep their form beside such large ones.
  const Json payload = {{"mode", "dining"},
                        {"items",
                         {{{"name", "Wedding Banquet Package"}, {"qty", 1000}, {"rate", 1250000.5}},
                          {{"name", "Tea"}, {"qty", 2}, {"rate", 90}}}}};
  const Json totals = {
      {"sub_total", 1250000500.0}, {"tax_amount", 212500085}, {"grand_total", 1462500765.0}};
  const Json payment = {{"received_amount", 1462500765.0}};
  for (const int paper : {58, 80}) {
    const int width = paper == 58 ? 32 : 42;
    const std::string text =
        build_final_receipt_text("7", payload, totals, payment, SHOP, false, "", paper, AT);
    // No line may exceed the paper width, and the search below shows that this was not reached by
    // cutting digits.
    for (const std::string& line : lines_of(text))
      EXPECT_LE(static_cast<int>(line.size()), width) << line;
    for (const char* number :
         {"1000 x 1,250,000.50", "1,250,000,500", "2 x 90", "212,500,085", "1,462,500,765"})
      EXPECT_NE(text.find(number), std::string::npos) << paper << ": " << number << "\n" << text;
  }
  // On 32 columns, 19 + 13 fills the line with no space left between the numbers, so the total
  // moves to the next line.
  const auto narrow = lines_of(build_preprint_text("7", payload, totals, SHOP, false, "", 58, AT));
  const auto at = std::find(narrow.begin(), narrow.end(), "1000 x 1,250,000.50");
  // Guards the reads through the iterator below, which would be invalid if the line was not found.
  ASSERT_NE(at, narrow.end());
  EXPECT_EQ(*(at + 1), "                   1,250,000,500");
  // On 42 columns the same two numbers leave 10 spaces between them and share one line.
  const auto wide = lines_of(build_preprint_text("7", payload, totals, SHOP, false, "", 80, AT));
  EXPECT_NE(std::find(wide.begin(), wide.end(), "1000 x 1,250,000.50          1,250,000,500"),
            wide.end());
}

}  // namespace
}  // namespace kova
