// Receipt data: what every receipt prints, from payload, session, settings and shop.
#include "printing/receipt_data.h"

#include <gtest/gtest.h>

#include "core/clock.h"

namespace kova {
namespace {

// Every test runs on its own fixture, so the clock stands at 10 September 2026, 14:07:30 however
// long the suite takes. The members are built in declaration order and scoped is initialised from
// clock, so clock has to stay declared first; on teardown scoped then goes before the clock it was
// given.
class ReceiptDataTest : public ::testing::Test {
 protected:
  // 14:07 comes back in the expected header dates wherever a payload has no time of its own, so
  // changing this moment means changing those strings too.
  ManualClock clock{QDateTime(QDate(2026, 9, 10), QTime(14, 7, 30))};
  ScopedClock scoped{clock};
};

// Each field is resolved separately, and an empty string or a number 0 counts as not given. The
// shop's blank address therefore falls through to "Settings Rd" and its phone_1 of 0 to "0300",
// while its name and phone_2 win over the settings.
TEST_F(ReceiptDataTest, ShopIdentityTakesShopFirstThenSettingsThenSession) {
  const Json session = {{"branch", {{"label", "Branch Label"}}}};
  const Json settings = {{"business_name", ""},
                         {"company_name", "Company"},
                         {"business_address", "Settings Rd"},
                         {"business_phone", "0300"},
                         {"business_phone_2", "0311"}};
  const Json shop = {{"name", "Shop Name"}, {"address", ""}, {"phone_1", 0}, {"phone_2", "042-1"}};
  ShopIdentity id = resolve_shop_identity(session, settings, shop);
  EXPECT_EQ(id.name, "Shop Name");
  EXPECT_EQ(id.address, "Settings Rd");
  EXPECT_EQ(id.phone_1, "0300");
  EXPECT_EQ(id.phone_2, "042-1");
  // Without a shop the blank business_name is passed over for company_name, which still comes
  // before the branch label of the session.
  id = resolve_shop_identity(session, settings, nullptr);
  EXPECT_EQ(id.name, "Company");
  id = resolve_shop_identity(session, nullptr, nullptr);
  EXPECT_EQ(id.name, "Branch Label");
  EXPECT_EQ(id.address, "");
  // With no source at all the name is an empty string; null arguments are accepted.
  id = resolve_shop_identity(nullptr, nullptr, nullptr);
  EXPECT_EQ(id.name, "");
}

// Pieces are trimmed before the empty check: the lone space between the first two bars disappears,
// the space after "days" is cut, and the closing bar adds no blank line.
TEST_F(ReceiptDataTest, FooterSplitsAtBarsAndDropsEmptyPieces) {
  EXPECT_EQ(split_footer_lines("Thank you| |No returns after 7 days |"),
            (std::vector<std::string>{"Thank you", "No returns after 7 days"}));
  // A leading ">" is ordinary text to the splitter and stays in the line.
  EXPECT_EQ(split_footer_lines(">Visit again"), (std::vector<std::string>{">Visit again"}));
  EXPECT_TRUE(split_footer_lines("").empty());
  // Choosing the text and splitting it are separate steps: the chosen footer keeps its bars, and a
  // blank first footer gives way to invoice_footer.
  EXPECT_EQ(resolve_footer_text({{"footer", ""}}, {{"invoice_footer", "A|B"}}), "A|B");
  EXPECT_EQ(resolve_footer_text({{"footer", "Shop"}}, {{"invoice_footer", "A|B"}}), "Shop");
}

// The two flags have opposite defaults: with no setting the time is printed and the MRP is not.
TEST_F(ReceiptDataTest, FlagsReadTextAndBooleans) {
  EXPECT_TRUE(show_time_on_invoice(Json::object()));
  EXPECT_TRUE(show_time_on_invoice(nullptr));
  // The first existing key decides, whatever the later ones say.
  EXPECT_FALSE(show_time_on_invoice({{"show_invoice_time", "No"}, {"show_time", true}}));
  // A key that exists with null still decides, and it reads as off, so the true under show_time is
  // never reached.
  EXPECT_FALSE(show_time_on_invoice({{"show_time_on_invoice", nullptr}, {"show_time", true}}));
  // Text flags are compared without surrounding spaces and without regard to case.
  EXPECT_TRUE(show_time_on_invoice({{"invoice_time", " ON "}}));
  EXPECT_FALSE(show_time_on_invoice({{"show_time", 0}}));
  EXPECT_FALSE(show_mrp_on_invoice(Json::object()));
  EXPECT_TRUE(show_mrp_on_invoice({{"show_mrp_on_invoice", "True"}}));
  EXPECT_FALSE(show_mrp_on_invoice({{"show_mrp_on_invoice", "False"}}));
  EXPECT_TRUE(show_mrp_on_invoice({{"show_mrp_on_invoice", true}}));
  EXPECT_TRUE(show_mrp_on_invoice({{"show_mrp_on_invoice", 1}}));
}

// Year-first and day-first input both end up as dd/MM/yyyy, with HH:mm added only if the input had
// a time. Seconds and fractions are dropped, and an offset such as +05:00 does not shift the hour:
// 16:08 stays 16:08. Single digits are padded, so "8/9/2026 4:05" gives "08/09/2026 04:05". An
// impossible day like 2026-02-30 is returned as it came, not moved into March.
TEST_F(ReceiptDataTest, DateFormats) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2026-09-08T16:08:55", "08/09/2026 16:08"},
      {"2026-09-08T16:08:55.123456+05:00", "08/09/2026 16:08"},
      {"2026-09-08 16:08:55", "08/09/2026 16:08"},
      {"2026-09-08T16:08", "08/09/2026 16:08"},
      {"2026-9-8 6:08", "08/09/2026 06:08"},
      {"08-09-2026 16:08:55", "08/09/2026 16:08"},
      {"8/9/2026 4:05", "08/09/2026 04:05"},
      {"8/9/2026 4:05:07", "08/09/2026 04:05"},
      {"  2026-09-08  ", "08/09/2026"},
      {"08-09-2026", "08/09/2026"},
      {"8/9/2026", "08/09/2026"},
      {"2026-02-30", "2026-02-30"},
      {"Tomorrow", " omorrow"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_datetime(c.in), c.out) << c.in;
}

// A value that carries a time beats one that has only a date: saledate "2026-09-08 10:00" wins
// over a bare sold_at of the 7th. When both are bare, sold_at supplies the date and the clock the
// time, giving "07/09/2026 14:07". With the time switched off only the date is left, and an empty
// payload then prints no date at all instead of today's.
TEST_F(ReceiptDataTest, DateRuleOfTheHeader) {
  struct Case {
    Json payload;
    // A null here stands for settings that say nothing, which leaves the time switched on.
    Json settings;
    const char* date;
  } cases[] = {
      {{{"sold_at", "2026-09-08T16:08:55"}, {"saledate", "2026-09-08"}},
       nullptr,
       "08/09/2026 16:08"},
      {{{"saledate", "2026-09-08"}, {"sold_at", "2026-09-07"}}, nullptr, "07/09/2026 14:07"},
      {{{"saledate", "2026-09-08 10:00"}, {"sold_at", "2026-09-07"}}, nullptr, "08/09/2026 10:00"},
      {{{"saledate", "2026-09-08"}}, nullptr, "08/09/2026 14:07"},
      {{{"saledate", "2026-09-08"}}, {{"show_time", false}}, "08/09/2026"},
      {{{"saledate", "2026-09-08 16:08"}}, {{"show_time", "off"}}, "08/09/2026"},
      {Json::object(), nullptr, "10/09/2026 14:07"},
      {Json::object(), {{"show_time", false}}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invoice_meta(c.payload, nullptr, c.settings).date, c.date) << c.payload.dump();
  }
}

// Blank and null values are skipped in favour of the next source: the empty invoice_no yields to
// offline_no, and the null cashier_name to the session's username. The booker has no such
// substitute here and stays empty.
TEST_F(ReceiptDataTest, HeaderValues) {
  const Json payload = {{"invoice_no", ""},
                        {"offline_no", "OFF-A-250904-3"},
                        {"cash_customer_name", "Ali"},
                        {"cash_customer_phone", "0300-1"},
                        {"area_name", "North"},
                        {"saleman_name", ""},
                        {"cashier_name", nullptr}};
  ReceiptMeta meta = invoice_meta(payload, {{"username", "operator"}}, nullptr);
  EXPECT_EQ(meta.invoice_no, "OFF-A-250904-3");
  EXPECT_EQ(meta.customer_name, "Ali");
  EXPECT_EQ(meta.customer_phone, "0300-1");
  EXPECT_EQ(meta.area, "North");
  EXPECT_EQ(meta.booker, "");
  EXPECT_EQ(meta.cashier, "operator");
  // A numeric invoice number becomes text, and customer_text and created_by_name stand in when the
  // more specific keys are absent.
  meta =
      invoice_meta({{"invoice_no", 57}, {"customer_text", "Walk-in"}, {"created_by_name", "Sara"}},
                   nullptr, nullptr);
  EXPECT_EQ(meta.invoice_no, "57");
  EXPECT_EQ(meta.customer_name, "Walk-in");
  EXPECT_EQ(meta.cashier, "Sara");
  // A receipt with no customer data is made out to "Cash".
  EXPECT_EQ(invoice_meta(nullptr, nullptr, nullptr).customer_name, "Cash");
}

// With a pack size above 1 the quantity reads boxes.pieces, not as a decimal: 2.5 boxes of 12 are
// 2 boxes and 6 pieces, "2.6", and "2.11" means eleven pieces. units holds the real amount in
// boxes, qty + pcs / p_per_pack. Opposite signs are netted in pieces first: -2 boxes and 3 pieces
// are -24 + 3 = -21, or 1 box and 9 pieces, hence "-1.9" and -1.75 units. A pack size of 0, 1 or
// none prints the plain number.
TEST_F(ReceiptDataTest, DisplayQuantityAndUnits) {
  struct Case {
    Json line;
    const char* qty;
    double units;
  } cases[] = {
      {{{"qty", 2.5}, {"pcs", 0}, {"p_per_pack", 12}}, "2.6", 2.5},
      {{{"qty", 2}, {"pcs", 3}, {"p_per_pack", 12}}, "2.3", 2.25},
      {{{"qty", 2}, {"pcs", 11}, {"p_per_pack", 12}}, "2.11", 2 + 11.0 / 12},
      {{{"qty", 4}, {"p_per_pack", 6}}, "4", 4},
      {{{"qty", 3}, {"p_per_pack", 1}}, "3", 3},
      {{{"qty", 1.25}}, "1.25", 1.25},
      {{{"qty", "1,000"}, {"p_per_pack", 0}}, "1000", 1000},
      {{{"qty", 1.0 / 3}}, "0.333333", 1.0 / 3},
      {{{"qty", 0}, {"pcs", 2.5}, {"p_per_pack", 10}}, "0.2", 0.25},
      // returns: the sign once, in front
      {{{"qty", -2.5}, {"pcs", 0}, {"p_per_pack", 12}}, "-2.6", -2.5},
      {{{"qty", -0.5}, {"p_per_pack", 12}}, "-0.6", -0.5},
      {{{"qty", -2}, {"pcs", -3}, {"p_per_pack", 12}}, "-2.3", -2.25},
      {{{"qty", 0}, {"pcs", -3}, {"p_per_pack", 12}}, "-0.3", -0.25},
      {{{"qty", -3}, {"p_per_pack", 12}}, "-3", -3},
      {{{"qty", -1.5}, {"p_per_pack", 1}}, "-1.5", -1.5},
      // boxes and pieces of opposite signs are netted
      {{{"qty", -2}, {"pcs", 3}, {"p_per_pack", 12}}, "-1.9", -1.75},
      {{{"qty", 2}, {"pcs", -3}, {"p_per_pack", 12}}, "1.9", 1.75},
      {{{"qty", 1}, {"pcs", -12}, {"p_per_pack", 12}}, "0", 0},
  };
  for (const auto& c : cases) {
    const NormalizedItems n = normalize_items({{"products", {c.line}}});
    // The assertion ends the test here if no line came out, before items[0] is read.
    ASSERT_EQ(n.line_count, 1);
    EXPECT_EQ(n.items[0].qty, c.qty) << c.line.dump();
    // Units such as 2 + 11/12 have no exact binary form, so they are compared with a small
    // tolerance.
    EXPECT_DOUBLE_EQ(n.items[0].units, c.units) << c.line.dump();
  }
  // A line without a name shows its code, fbr_mrp serves as the MRP, and grouped text such as
  // "1,250.5" is read as a number. A missing total stays 0 and is not worked out from the price.
  const NormalizedItems n =
      normalize_items({{"products", {{{"code", "C1"}, {"price", "1,250.5"}, {"fbr_mrp", 99}}}}});
  EXPECT_EQ(n.items[0].name, "C1");
  EXPECT_EQ(n.items[0].price, 1250.5);
  EXPECT_EQ(n.items[0].mrp, 99);
  EXPECT_EQ(n.items[0].total, 0);
  EXPECT_EQ(normalize_items(Json::object()).line_count, 0);
}

// A sub_total of 0 is replaced by the sum of the line totals, 200 + 350 = 550, with text amounts
// counted too. A received amount of 0, in contrast, is taken as it is. Credit returns count as
// credit.
TEST_F(ReceiptDataTest, Totals) {
  ReceiptTotals t = compute_totals({{"sub_total", 0},
                                    {"products", {{{"total", 200}}, {{"total", "350"}}}},
                                    {"total_received_all", 0},
                                    {"saletype", "credit_return"}});
  EXPECT_EQ(t.subtotal, 550);
  EXPECT_EQ(t.paid, 0.0);
  EXPECT_FALSE(t.change);
  EXPECT_TRUE(t.is_credit);
  // A null total_received_all passes on to received_amount, and change is then worked out: 1000 -
  // 950 = 50.
  t = compute_totals(
      {{"total_received_all", nullptr}, {"received_amount", "1,000"}, {"grand_total", 950}});
  EXPECT_EQ(t.paid, 1000.0);
  EXPECT_EQ(t.change, 50.0);
  EXPECT_FALSE(t.is_credit);
  // Change may be negative: 100 paid on 105 leaves -5. The sign is what separates money owed from
  // money handed back.
  t = compute_totals({{"paid_amount", 100}, {"change", "-5"}, {"grand_total", 105}});
  EXPECT_EQ(t.change, -5.0);
  t = compute_totals(Json::object());
  EXPECT_FALSE(t.paid);
  EXPECT_FALSE(t.change);
  EXPECT_EQ(t.grand, 0);
}

// What is printed under the grand total: Paid, every tender by its account, then the
// change or the balance as a positive amount with the word that says which it is.
TEST_F(ReceiptDataTest, PaymentRowsNameEveryTenderAndSayWhetherMoneyGoesBackOrIsOwed) {
  // These two tenders add up to the 30,000 received in the first case.
  const Json cash = {{"bank_id", 1}, {"amount", 20000}, {"bank_name", "Cash in Hand"}};
  const Json bank = {{"bank_id", 2}, {"amount", 10000}, {"bank_name", "Meezan Bank"}};
  // The remainder is paid minus grand total, and its sign picks the word: 30,000 - 39,531 is
  // printed as "Balance=9,531.00", 1,500 - 1,249.5 as "Change=250.50", and an exact payment as a
  // change of 0.00. An earlier debt adds to what is owed: 1,200 + 500 - 1,000 = 700. Tender labels
  // are indented by two spaces.
  struct Case {
    const char* what;
    Json payload;
    std::vector<std::string> rows;  // label=amount
  } const cases[] = {
      {"credit, split, part paid",
       {{"saletype", "credit"},
        {"grand_total", 39531},
        {"total_received_all", 30000},
        {"bank_payments", {cash, bank}}},
       {"Paid=30,000.00", "  Cash in Hand=20,000.00", "  Meezan Bank=10,000.00",
        "Balance=9,531.00"}},
      {"cash, change of .50",
       {{"saletype", "cash"},
        {"grand_total", 1249.5},
        {"total_received_all", 1500},
        {"bank_payments", {{{"bank_id", 1}, {"amount", 1500}, {"bank_name", "Cash in Hand"}}}}},
       {"Paid=1,500.00", "  Cash in Hand=1,500.00", "Change=250.50"}},
      {"cash, exact, .37",
       {{"grand_total", 812.37}, {"total_received_all", 812.37}},
       {"Paid=812.37", "Change=0.00"}},
      {"an unnamed account and a balance of .62",
       {{"saletype", "cash"},
        {"grand_total", 1000.62},
        {"total_received_all", 1000},
        {"bank_payments", {{{"bank_id", 7}, {"amount", 1000}}}}},
       {"Paid=1,000.00", "  Account #7=1,000.00", "Balance=0.62"}},
      {"credit with a previous balance: measured against the printed grand total",
       {{"saletype", "credit"},
        {"grand_total", 1200},
        {"previous_balance", 500},
        {"total_received_all", 1000}},
       {"Paid=1,000.00", "Balance=700.00"}},
      {"nothing received on credit", {{"saletype", "credit"}, {"grand_total", 900}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    for (const PaymentRow& row : payment_rows(c.payload))
      rows.push_back(row.label + "=" + row.amount);
    // Comparing the joined rows as one list checks their order and number along with the text, so
    // an extra or swapped row fails too.
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

// Names are looked up by bank_id, but a name already on the payment is kept: account 2 is "Meezan
// Bank" in the list and still reads "Kept". An id the list lacks, 9, appears as "Account #9". The
// last argument asks for the reprint mark.
TEST_F(ReceiptDataTest, TheReceiptCopyNamesTheAccountsAndMarksAReprint) {
  const std::vector<Account> banks = {{1, "Cash in Hand"}, {2, "Meezan Bank"}};
  const Json sale = {{"saletype", "credit"},
                     {"bank_payments",
                      {{{"bank_id", 1}, {"amount", 5}},
                       {{"bank_id", 2}, {"amount", 6}, {"bank_name", "Kept"}},
                       {{"bank_id", 9}, {"amount", 7}}}}};
  const Json original = receipt_copy(sale, banks, false);
  std::vector<std::string> names;
  for (const Tender& t : sale_tenders(original)) names.push_back(t.account);
  EXPECT_EQ(names, (std::vector<std::string>{"Cash in Hand", "Kept", "Account #9"}));
  EXPECT_EQ(copy_mark(original), "");
  EXPECT_EQ(copy_mark(receipt_copy(sale, banks, true)), "REPRINT");
  // A sale without payments gets none added.
  EXPECT_FALSE(receipt_copy(Json{{"saletype", "cash"}}, banks, true).contains("bank_payments"));
}

// The saving is (mrp - price) * units, here (120 - 100) * 2.5 = 50. The second line has an MRP of
// 0 and is left out; counted, it would take 8,991 off the result.
TEST_F(ReceiptDataTest, SavingsAgainstMrp) {
  // name, qty, price, total, mrp, units
  const std::vector<ReceiptLine> items = {{"", "", 100, 0, 120, 2.5}, {"", "", 999, 0, 0, 9}};
  EXPECT_EQ(mrp_savings(items), 50);
  EXPECT_EQ(savings_text(50), "50");
  EXPECT_EQ(savings_text(1250.5), "1,250.50");
  // Rounding to two places comes before the choice to drop the decimals: 1249.996 becomes 1250.00
  // and so prints as a whole amount.
  EXPECT_EQ(savings_text(1249.996), "1,250");
  // A price above the MRP gives a negative saving, which is not cut off at 0.
  EXPECT_EQ(mrp_savings({{"", "", 100, 0, 90, 1}}), -10);
  EXPECT_TRUE(is_return_invoice({{"saletype", "cash_return"}}));
  EXPECT_FALSE(is_return_invoice({{"saletype", "cash"}}));
  EXPECT_FALSE(is_return_invoice(Json::object()));
}

// Without a second argument amounts have no decimals, and exact halves go to the even neighbour,
// so 2.5 gives 2 and 3.5 gives 4.
TEST_F(ReceiptDataTest, NumberFormattingRoundsTiesToEven) {
  EXPECT_EQ(receipt_amount(Json(2.5)), "2");
  EXPECT_EQ(receipt_amount(Json(3.5)), "4");
  EXPECT_EQ(receipt_amount(Json(2.675), 2), "2.67");  // the double just below 2.675
  EXPECT_EQ(receipt_amount(Json(1234567.891), 2), "1,234,567.89");
  EXPECT_EQ(receipt_amount(Json(-1234.5), 2), "-1,234.50");
  EXPECT_EQ(receipt_amount(Json("7,500.50"), 1), "7,500.5");
  // Null and blank text print as a zero with the requested decimals.
  EXPECT_EQ(receipt_amount(Json(nullptr), 2), "0.00");
  EXPECT_EQ(receipt_amount(Json(""), 2), "0.00");
  EXPECT_EQ(receipt_amount(Json("abc"), 2), "0");
  EXPECT_EQ(receipt_amount(Json(true)), "1");
  // The gap fills the row to its width: 9 characters of label and 6 of value leave 5 spaces out of
  // 20.
  EXPECT_EQ(pad_row("Sub Total", "550.00", 20), "Sub Total     550.00");
  // A row too long for its width keeps one space between the parts and is not cut.
  EXPECT_EQ(pad_row("Long label", "long value", 10), "Long label long value");
  // Width is counted in characters, not bytes: "Ünïcode" is 7 characters but 9 bytes in UTF-8, and
  // two spaces plus the "1" make 10.
  EXPECT_EQ(pad_row("Ünïcode", "1", 10), "Ünïcode  1");
}

}  // namespace
}  // namespace kova
