/*
 * Invoices are built step by step and their rows, totals, warnings and payload compared with
 * figures worked out by hand. Settings go in through the constructor, reset() sets the sale type,
 * add_product() and add_saved_line() bring in priced rows, and to_payload() produces the JSON that
 * load_payload() reads back. The sale type has to be set before products are added, because the
 * stock rule depends on it. Rows are open to direct writes, and after one the row must be priced
 * again before its total can be relied on.
 */
#include "core/invoice_document.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/clock.h"

namespace kova {
namespace {

Json product(const std::string& code, double price, Json extra = Json::object()) {
  Json p = {{"prod_id", 10},  {"code", code},         {"name", "Item " + code},
            {"price", price}, {"present_stock", 100}, {"p_per_pack", 1}};
  // Extras are copied last, so they override the defaults: a product made with price 0 and an
  // extra price of 12 costs 12. The default stock of 100 keeps the stock rule out of tests that
  // aren't about it.
  for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
  return p;
}

// Keys are listed in the order the JSON object iterates them. The payload order test relies on
// that being insertion order; an object sorted by key would fail it.
std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(InvoiceDocument, ScanningTheSameCodeTwiceMergesByExactCode) {
  InvoiceDocument doc;
  InvoiceRow* first = doc.add_product(product("P101", 50));
  ASSERT_NE(first, nullptr);
  InvoiceRow* again = doc.add_product(product("P101", 999));  // the second price is ignored
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(doc.rows.size(), 1u);
  EXPECT_EQ(doc.rows[0].qty, 2.0);
  EXPECT_EQ(doc.rows[0].price, 50.0);
  EXPECT_EQ(doc.totals.sub_total, 100.0);

  doc.add_product(product("p101", 50));  // differs in case only: its own row
  EXPECT_EQ(doc.rows.size(), 2u);
  // Three more join the two already on the first row: 5 x 50, plus the lower-case row's 50, makes
  // 300.
  doc.add_product(product("P101", 50), 3, true, 0);
  EXPECT_EQ(doc.rows[0].qty, 5.0);
  EXPECT_EQ(doc.totals.grand_total, 300);
}

TEST(InvoiceDocument, StockRuleRefusesOnlyOnlineSalesBeyondKnownStock) {
  struct Case {
    const char* name;
    bool zero_stock_allow;
    bool online;
    const char* saletype;
    Json extra;
    bool added;
  };
  const Case cases[] = {
      {"online beyond stock", false, true, "cash", Json::object(), false},
      {"offline", false, false, "cash", Json::object(), true},
      {"return", false, true, "cash_return", Json::object(), true},
      {"not stock-managed", false, true, "cash", {{"no_stock_manage", "1"}}, true},
      {"selling beyond stock allowed", true, true, "cash", Json::object(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This loop passes the setting as the text "true" or "false", while the merge check below
    // passes a real boolean; both forms have to be understood.
    InvoiceDocument doc(Json{{"zero_stock_allow", c.zero_stock_allow ? "true" : "false"}});
    doc.reset(c.saletype);
    Json p = product("P1", 10, c.extra);
    // The stock is set after the extras are merged, so each case asks for 3 against a stock of 2
    // and differs only in the condition it names.
    p["present_stock"] = 2;
    InvoiceRow* row = doc.add_product(p, 3, true, 0, c.online);
    EXPECT_EQ(row != nullptr, c.added);
    EXPECT_EQ(doc.rows.size(), c.added ? 1u : 0u);
  }
  // A merge that would pass the stock is refused and changes nothing.
  InvoiceDocument doc(Json{{"zero_stock_allow", false}});
  Json p = product("P1", 10, {{"present_stock", 2}});
  // Selling exactly the stock of 2 is allowed. One more would bring the merged row to 3, so the
  // check has to use the combined quantity, not the 1 being added. Leaving out the online argument
  // behaves as online, or the second call would succeed.
  ASSERT_NE(doc.add_product(p, 2), nullptr);
  EXPECT_EQ(doc.add_product(p, 1), nullptr);
  EXPECT_EQ(doc.rows[0].qty, 2.0);
  EXPECT_EQ(doc.totals.sub_total, 20.0);
}

TEST(InvoiceDocument, WarningsReportStockAndTheRateLock) {
  InvoiceDocument doc;  // zero_stock_allow defaults to on
  // Five out of a stock of 5 gives no warning, while 3.5 out of 3 on the next line does.
  doc.add_product(product("A", 10, {{"present_stock", 5}, {"name", "Rice"}}), 5);
  doc.add_product(product("B", 10, {{"present_stock", 3}, {"name", "Oil"}}), 3.5);
  // Ten percent off 100 gives 90, below the lock of 95, so the discount is removed and the line
  // keeps its full price.
  doc.add_product(product("C", 100, {{"disc", 10}, {"minimum_rate_lock", 95}, {"name", "Tea"}}));
  doc.add_product(product("D", 10, {{"present_stock", 0}, {"no_stock_manage", true}}), 4);
  // The saved line carries no stock figure, and an unknown stock gives no warning even for a
  // quantity of 9.
  doc.add_saved_line({{"code", "E"}, {"name", "Old"}, {"qty", 9}, {"price", 5}});
  // A line taking goods back never sells beyond stock, even a stock already below zero.
  ASSERT_NE(doc.add_product(product("F", 10, {{"present_stock", -32}, {"name", "Soap"}}), -1),
            nullptr);
  ASSERT_LT(doc.rows.back().qty, 0);
  const std::vector<std::string> expected = {
      "Line 2: Oil \xE2\x80\x94 only 3.0 in stock, selling 3.5.",
      "Line 3: discount removed \xE2\x80\x94 minimum rate lock.",
  };
  EXPECT_EQ(doc.warnings(), expected);
  EXPECT_EQ(doc.rows[2].disc, 0.0);
  // Returning 4 against a stock of 3 gives no warning, because a return brings goods in.
  doc.reset("cash_return");
  doc.add_product(product("B", 10, {{"present_stock", 3}}), 4);
  EXPECT_TRUE(doc.warnings().empty());
}

TEST(InvoiceDocument, SwitchedOffColumnsAreZeroedBeforePricing) {
  Json p = product("G", 100, {{"gst", 17}, {"f_tax", 3}, {"disc", 10}, {"to", 2}});
  InvoiceDocument off;
  off.add_product(p);
  EXPECT_EQ(off.rows[0].gst, 0.0);
  EXPECT_EQ(off.rows[0].f_tax, 0.0);
  // With the default columns the line is 100 - 10 - 2 = 88. gst and f_tax are zeroed on the row
  // itself, so they can't reach a later recalculation or the payload.
  EXPECT_EQ(off.rows[0].total, 88.0);  // discounts shown by default, taxes not

  // The switches here are reversed and mix booleans with the texts "yes", "0" and "off". The
  // discounts drop out and the taxes count: 100 + 17 + 3 = 120.
  InvoiceDocument on(
      Json{{"show_gst", true}, {"show_f_tax", "yes"}, {"show_disc", "0"}, {"show_to", "off"}});
  on.add_product(p);
  EXPECT_EQ(on.rows[0].disc, 0.0);
  EXPECT_EQ(on.rows[0].total, 120.0);
}

TEST(InvoiceDocument, BaleRuleFollowsTheQuantityBothWays) {
  InvoiceDocument doc;
  Json p =
      product("BALE", 0,
              {{"l_sale_price", 12}, {"whole_sale_price", 10}, {"cotton_size", 50}, {"price", 12}});
  // cotton_size is the quantity from which the wholesale price applies: 49 stays at 12, and the
  // merge to 50 reprices the whole row at 10, giving 500.
  InvoiceRow* row = doc.add_product(p, 49);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->price, 12.0);
  doc.add_product(p, 1);
  EXPECT_EQ(doc.rows[0].price, 10.0);
  EXPECT_EQ(doc.totals.sub_total, 500.0);
  // Lowering the quantity must bring back 12, so the row has to keep both rates and not just the
  // price last applied. The direct write needs recalc_row() before the price follows.
  doc.rows[0].qty = 49;
  doc.recalc_row(doc.rows[0]);
  EXPECT_EQ(doc.rows[0].price, 12.0);
}

// The grid writes row members directly; the next recalc() prices the edited row again,
// whatever was changed, and the invoice totals and the payload follow.
TEST(InvoiceDocument, DirectEditsArePricedAgainByTheNextRecalc) {
  struct Case {
    const char* name;
    std::function<void(InvoiceRow&)> edit;
    double total;
  };
  // Each edit starts from 2 x 100 = 200 with 10 pieces to a pack. Five loose pieces are half a
  // pack, so 2.5 x 100 = 250; 17 percent sales tax adds 34, giving 234.
  const Case cases[] = {
      {"quantity", [](InvoiceRow& r) { r.qty = 3; }, 300},
      {"loose pieces", [](InvoiceRow& r) { r.pcs = 5; }, 250},
      {"pack size",
       [](InvoiceRow& r) {
         // Five pieces in a pack of 5 make one whole pack, so the row is charged as 3 x 100 = 300.
         r.pcs = 5;
         r.p_per_pack = 5;
       },
       300},
      {"price", [](InvoiceRow& r) { r.price = 80; }, 160},
      {"discount %", [](InvoiceRow& r) { r.disc = 10; }, 180},
      {"discount amount", [](InvoiceRow& r) { r.to = 5; }, 190},
      {"extra discount", [](InvoiceRow& r) { r.extra_disc = 50; }, 100},
      {"sales tax", [](InvoiceRow& r) { r.gst = 17; }, 234},
      {"Third Schedule",
       [](InvoiceRow& r) {
         // The same 17 percent that gives 234 in the case above leaves the total at 200 under this
         // sale type.
         r.gst = 17;
         r.fbr_sale_type = "3rd Schedule";
       },
       200},
      {"further tax", [](InvoiceRow& r) { r.f_tax = 1; }, 202},
      {"rate lock",
       [](InvoiceRow& r) {
         // The discount would bring the price to 90, under the lock of 95, so repricing removes it
         // and the total returns to 200.
         r.disc = 10;
         r.minimum_rate_lock = 95;
       },
       200},
      {"total overwritten", [](InvoiceRow& r) { r.total = 1; }, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These columns are switched on because a hidden column's value is zeroed before pricing, and
    // the edits to gst, f_tax, pcs and extra_disc would then have no effect.
    InvoiceDocument doc(Json{
        {"show_gst", true}, {"show_f_tax", true}, {"show_pcs", true}, {"show_extra_disc", true}});
    doc.add_product(product("E", 100, {{"p_per_pack", 10}}), 2);
    ASSERT_EQ(doc.totals.sub_total, 200.0);
    c.edit(doc.rows[0]);
    // A plain member write has to make priced() false by itself, since no setter is called. That
    // includes writing total, which recalc() then replaces with the computed figure.
    EXPECT_FALSE(doc.rows[0].priced());
    doc.recalc();
    EXPECT_TRUE(doc.rows[0].priced());
    EXPECT_EQ(doc.rows[0].total, c.total);
    EXPECT_EQ(doc.totals.sub_total, c.total);
    EXPECT_EQ(doc.to_payload()["products"][0]["total"], c.total);
  }
  // Once the lock has removed a discount, later recalcs keep saying so.
  InvoiceDocument doc;
  doc.add_product(product("L", 100, {{"disc", 10}, {"minimum_rate_lock", 95}}));
  // After the first pricing disc is already 0, so a further pass finds nothing to remove. The flag
  // has to survive these calls, or the warning would vanish before the user saw it.
  doc.recalc();
  doc.to_payload();
  EXPECT_TRUE(doc.rows[0].discount_reset);
  EXPECT_EQ(doc.warnings(),
            (std::vector<std::string>{"Line 1: discount removed \xE2\x80\x94 minimum rate lock."}));
}

TEST(InvoiceDocument, RepriceAllLeavesTypedAndCopiedRatesAlone) {
  InvoiceDocument doc;
  Json p = product("W", 20, {{"l_sale_price", 20}, {"whole_sale_price", 15}, {"disc", 1}});
  // Only this row follows the new rate, from 20 to 15. The next has a wholesale price of 5 but is
  // marked _price_edited, and the saved line keeps the price it came with.
  doc.add_product(p);
  doc.add_product(product("T", 30, {{"whole_sale_price", 5}, {"_price_edited", true}}));
  doc.add_saved_line(
      {{"id", 4}, {"code", "S"}, {"qty", 1}, {"price", 40}, {"disc", 5}, {"total", 1}});
  doc.reprice_all("wholesale");
  EXPECT_EQ(doc.rate_type, "wholesale");
  EXPECT_EQ(doc.rows[0].price, 15.0);
  EXPECT_EQ(doc.rows[1].price, 30.0);
  EXPECT_EQ(doc.rows[2].price, 40.0);
  EXPECT_EQ(doc.rows[2].disc, 5.0);
  // 40 less 5 percent is 38; the item's own total of 1 is ignored.
  EXPECT_EQ(doc.rows[2].total, 38.0);  // re-priced on arrival, not taken from the item
}

TEST(InvoiceDocument, ProblemsBlockEmptyUnpricedAndCustomerlessCredit) {
  InvoiceDocument doc;
  // An empty cash invoice reports two problems, one for the missing rows and one for the zero
  // total.
  EXPECT_EQ(doc.problems(),
            (std::vector<std::string>{"The invoice has no items.", "The invoice total is zero."}));
  doc.reset("credit");
  doc.add_product(product("A", 10));
  doc.add_product(product("B", 0, {{"name", "Free"}}));
  EXPECT_EQ(doc.problems(), (std::vector<std::string>{"A credit invoice needs a customer.",
                                                      "Line 2: Free has no price."}));
  doc.customer_id = 7;
  doc.remove_row(1);
  doc.remove_row(5);
  EXPECT_TRUE(doc.problems().empty());
}

TEST(InvoiceDocument, PaymentFigures) {
  InvoiceDocument doc;
  doc.add_product(product("A", 1000.4));
  EXPECT_EQ(doc.totals.grand_total, 1000);
  EXPECT_TRUE(doc.bank_payments().empty());
  // total_received() rounds to cents, giving 1200.0, but the payment entry keeps the typed
  // 1200.004. A negative balance is change to give back: 1000 - 1200 = -200.
  doc.received_amount = 1200.004;
  EXPECT_EQ(doc.total_received(), 1200.0);
  EXPECT_EQ(doc.balance_due(), -200.0);
  EXPECT_EQ(doc.bank_payments(), Json::parse(R"([{"bank_id":0,"amount":1200.004}])"));

  doc.split_payment = true;
  // A row with neither a bank nor an amount is dropped. Either one is enough to keep it: bank 4
  // stays with 0, and 250.5 stays under bank 0. With split payment on, the earlier received amount
  // no longer counts: 600 + 250.5 = 850.5, leaving 149.5 due.
  doc.bank_rows = Json::parse(R"([{"bank_id":"3","amount":"600"},{"bank_id":null,"amount":0},
                                  {"bank_id":4,"amount":""},{"amount":"250.5"}])");
  EXPECT_EQ(doc.bank_payments(),
            Json::parse(R"([{"bank_id":3,"amount":600.0},{"bank_id":4,"amount":0.0},
                            {"bank_id":0,"amount":250.5}])"));
  EXPECT_EQ(doc.total_received(), 850.5);
  EXPECT_EQ(doc.balance_due(), 149.5);
}

TEST(InvoiceDocument, PayloadHasItsKeysInOrder) {
  // The clock is fixed first because the time in sold_at comes from it.
  ManualClock clock(QDateTime(QDate(2025, 9, 4), QTime(15, 7, 9)));
  ScopedClock scoped(clock);
  InvoiceDocument doc;
  doc.add_product(product("A", 99.5, {{"fbr_mrp", "120"}, {"variant_id", 3}}), 2);
  doc.customer_id = 5;
  doc.customer_name = "Ali";
  doc.flat_discount = 0.5;
  Json p = doc.to_payload();
  const std::vector<std::string> expected = {"qty_posted",
                                             "saletype",
                                             "hold",
                                             "contract_id",
                                             "saledate",
                                             "sold_at",
                                             "area",
                                             "customer",
                                             "customer_text",
                                             "vendor_text",
                                             "order_booker",
                                             "veh_hidden_id",
                                             "veh_hidden_reading",
                                             "cash_customer_phone",
                                             "cash_customer_name",
                                             "cash_customer_address",
                                             "cash_customer_voucher_no",
                                             "products",
                                             "sub_total",
                                             "flat_discount",
                                             "transport_charges",
                                             "other_charges",
                                             "flat_sale_tax",
                                             "grand_total",
                                             "payment_remarks",
                                             "bank_payments",
                                             "cheques",
                                             "total_received_all",
                                             "payment_method",
                                             "total_received_by_cash",
                                             "total_received_by_bank",
                                             "selected_bank"};
  // The comparison covers order as well as names, so adding, removing or moving a payload key
  // fails here.
  EXPECT_EQ(keys_of(p), expected);
  EXPECT_EQ(p["sold_at"], "2025-09-04T15:07:09");
  EXPECT_EQ(p["qty_posted"], 2.0);
  EXPECT_EQ(p["customer"], 5);
  EXPECT_EQ(p["sub_total"], 199.0);
  // The type is checked apart from the value because JSON comparison treats 198 and 198.0 as
  // equal.
  EXPECT_TRUE(p["grand_total"].is_number_integer());
  EXPECT_EQ(p["grand_total"], 198);  // 198.5 goes to the even whole number
  EXPECT_EQ(p["payment_method"], "cash");
  EXPECT_EQ(p["total_received_by_cash"], 0.0);
  EXPECT_EQ(p["selected_bank"], 0);
  const Json& item = p["products"][0];
  EXPECT_EQ(keys_of(item).size(), 21u);
  EXPECT_EQ(keys_of(item).back(), "fbr_mrp");
  EXPECT_EQ(item["fbr_mrp"], 120.0);
  // The product's variant_id of 3 doesn't reach the payload; the key is present but null.
  EXPECT_TRUE(item["variant_id"].is_null());
  EXPECT_FALSE(item.contains("_product"));
  EXPECT_FALSE(item.contains("units"));

  // A chosen sale date replaces only the date part of sold_at, and the time still comes from the
  // clock.
  doc.saledate = "2025-08-01";
  doc.received_amount = 200;
  doc.bank_id = 9;
  p = doc.to_payload();
  EXPECT_EQ(p["sold_at"], "2025-08-01T15:07:09");
  EXPECT_EQ(p["payment_method"], "bank");
  EXPECT_EQ(p["total_received_by_cash"], 200.0);
  EXPECT_EQ(p["total_received_by_bank"], 0);
  EXPECT_EQ(p["selected_bank"], 9);
}

TEST(InvoiceDocument, PayloadSplitsPacksAndPiecesAsTheTenantSells) {
  struct Case {
    const char* name;
    Json settings;
    double qty, pcs, per_pack;
    double sent_qty, sent_pcs;
  };
  // Six pieces of a 12-pack travel as 0.5 in qty, and two packs with six pieces as 2.5. Only with
  // show_pcs on do pieces go in their own field, as 3 and 4; sending them in both would charge
  // them twice.
  const Case cases[] = {
      {"pieces-wise", {{"pieces_wise_sale", true}}, 0, 6, 12, 0.5, 0},
      {"packs only", Json::object(), 3, 0, 12, 3, 0},
      {"pieces sent apart", {{"show_pcs", true}}, 3, 4, 12, 3, 4},
      {"loose pieces not sent apart travel in qty", Json::object(), 2, 6, 12, 2.5, 0},
      {"single pieces", Json::object(), 7, 0, 1, 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InvoiceDocument doc(c.settings);
    doc.add_product(product("A", 24, {{"p_per_pack", c.per_pack}}), c.qty, true, c.pcs);
    Json item = doc.to_payload()["products"][0];
    EXPECT_EQ(item["qty"], c.sent_qty);
    EXPECT_EQ(item["pcs"], c.sent_pcs);
    // What the server prices from the item equals the line total the till shows.
    EXPECT_EQ(calculate_line(item["price"], item["qty"], item["pcs"], 0, item["p_per_pack"]).total,
              item["total"].get<double>());
  }
}

TEST(InvoiceDocument, LoadPayloadRebuildsTheInvoice) {
  InvoiceDocument doc;
  doc.reset("credit", "2025-09-04");
  doc.customer_id = 12;
  doc.customer_name = "Bilal";
  doc.cash_customer_phone = "0300";
  doc.transport_charges = 50;
  doc.add_product(product("A", 100, {{"disc", 10}}), 2);
  doc.add_product(product("B", 40), 1);
  doc.split_payment = true;
  doc.bank_rows = Json::parse(R"([{"bank_id":1,"amount":100},{"bank_id":2,"amount":30}])");
  Json payload = doc.to_payload();
  // The stored total is spoiled on purpose, so the 180 expected below can only come from pricing 2
  // x 100 less 10 percent.
  payload["products"][0]["total"] = 1;  // totals come from prices, not the stored total

  InvoiceDocument loaded;
  // A different rate type is set beforehand to show that loading puts it back to local_sale.
  loaded.rate_type = "wholesale";
  loaded.load_payload(payload, 345);
  EXPECT_EQ(loaded.invoice_no, 345);
  EXPECT_TRUE(loaded.is_editing());
  EXPECT_EQ(loaded.saletype, "credit");
  EXPECT_EQ(loaded.saledate, "2025-09-04");
  EXPECT_EQ(loaded.rate_type, "local_sale");
  EXPECT_EQ(loaded.customer_id, 12);
  EXPECT_EQ(loaded.customer_name, "Bilal");
  EXPECT_EQ(loaded.cash_customer_phone, "0300");
  EXPECT_TRUE(loaded.split_payment);
  // The received amount is the sum of the split rows, 100 + 30, and bank_id is taken from the
  // first of them.
  EXPECT_EQ(loaded.received_amount, 130.0);
  EXPECT_EQ(loaded.bank_id, 1);
  ASSERT_EQ(loaded.rows.size(), 2u);
  EXPECT_EQ(loaded.rows[0].total, 180.0);
  // Loading keeps each line's line_uid, so an edited invoice still refers to the same lines.
  EXPECT_EQ(loaded.rows[0].line_uid, doc.rows[0].line_uid);
  // 180 + 40 for the rows and 50 for transport make 270.
  EXPECT_EQ(loaded.totals.grand_total, 270);
  Json again = loaded.to_payload();
  // The clock isn't fixed in this test, so the two payloads may carry different times; sold_at is
  // copied over, and the spoiled total put right, before comparing everything else.
  again["sold_at"] = payload["sold_at"];
  payload["products"][0]["total"] = 180.0;
  EXPECT_EQ(again, payload);

  Json single = payload;
  single["bank_payments"] = Json::parse(R"([{"bank_id":7,"amount":"270"}])");
  single["saletype"] = "";
  // The same document is loaded again to show that nothing lingers: one payment entry turns split
  // payment off, and leaving out the number clears 345. An empty sale type falls back to cash.
  loaded.load_payload(single);
  EXPECT_FALSE(loaded.split_payment);
  EXPECT_FALSE(loaded.invoice_no.has_value());
  EXPECT_EQ(loaded.saletype, "cash");
  EXPECT_EQ(loaded.received_amount, 270.0);
  EXPECT_EQ(loaded.bank_id, 7);
}

TEST(InvoiceDocument, SavedLinesTakeAGivenQuantityInUnits) {
  InvoiceDocument doc;
  Json item = {{"id", 3},          {"code", "S"}, {"qty", 2},         {"pcs", 5},
               {"p_per_pack", 10}, {"price", 10}, {"line_uid", "old"}};
  // The given quantity, here as text, replaces both qty and pcs: 1.5 x 10 = 15, with no loose
  // pieces added. The line also gets a new line_uid in place of the saved one.
  InvoiceRow& row = doc.add_saved_line(item, "1.5");
  EXPECT_EQ(row.qty, 1.5);
  EXPECT_EQ(row.pcs, 0.0);
  EXPECT_NE(row.line_uid, "old");
  EXPECT_EQ(row.total, 15.0);
  // Without a given quantity the item's own figures count: 2 packs and 5 of 10 pieces are 2.5 x 10
  // = 25. The sub total of 40 includes both lines.
  EXPECT_EQ(doc.add_saved_line(item).total, 25.0);
  EXPECT_EQ(doc.totals.sub_total, 40.0);
}

}  // namespace
}  // namespace kova
