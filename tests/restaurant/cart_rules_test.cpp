// The restaurant order's rules without widgets: products, cart lines, totals, payload,
// loading a stored order, the floor and the screen's scaling.
#include <gtest/gtest.h>

#include "printing/restaurant_slips.h"
#include "restaurant/floor_rules.h"
#include "restaurant/order_payload.h"
#include "restaurant/order_totals.h"
#include "restaurant/restaurant_cart.h"
#include "restaurant/restaurant_modes.h"
#include "restaurant/ui_metrics.h"
#include "rules/num.h"

using kova::Json;
using namespace kova::restaurant;

namespace {

// Uses the field names of a raw product row; the cart has to find the id and the category (3,
// checked below) under them.
Json product(long long id, double rate, const char* name = "Dish") {
  return {{"prod_id", id}, {"name", name}, {"l_sale_price", rate}, {"category_id", 3}};
}

// One line of quantity 1, so the cart's subtotal is exactly the rate given.
RestaurantCart cart_of(double subtotal) {
  RestaurantCart cart;
  cart.add(product(1, subtotal), 1, subtotal, false);
  return cart;
}

}  // namespace

TEST(RestaurantProduct, NormalisesIdsCodesAndRate) {
  // The text id "42" becomes a number and, with no code given, also serves as the code. The rate
  // "abc" is unusable, so the price is taken, with its thousands comma read correctly.
  const Json p = normalise_product(
      {{"product_id", "42"}, {"text", "  Tea "}, {"price", "1,250.50"}, {"rate", "abc"}});
  EXPECT_EQ(p["id"], 42);
  EXPECT_EQ(p["prod_id"], 42);
  EXPECT_EQ(p["code"], "42");
  EXPECT_EQ(p["name"], "Tea");
  EXPECT_DOUBLE_EQ(product_rate(p), 1250.5);
  // A zero rate counts as missing and the next price field is tried; with nothing left the rate is
  // 0.
  EXPECT_DOUBLE_EQ(product_rate(Json{{"rate", 0}, {"sale_price", 90}}), 90);
  EXPECT_DOUBLE_EQ(product_rate(Json{{"rate", nullptr}}), 0);
}

TEST(RestaurantProduct, ExactMatchPrefersTheSameCodeElseTheFirstRow) {
  const std::vector<Json> rows = {{{"id", 1}, {"code", "P1010"}}, {{"id", 2}, {"code", "p101"}}};
  // The typed code is trimmed and compared without regard to case, so "p101" in the second row
  // wins over "P1010", which merely starts with it.
  EXPECT_EQ((*exact_match(rows, " P101 "))["id"], 2);
  EXPECT_EQ((*exact_match(rows, "zzz"))["id"], 1);
  // No rows give an empty result, so callers must check before dereferencing.
  EXPECT_FALSE(exact_match({}, "P101"));
}

TEST(RestaurantCart, MergesLinesAndKeepsQuantitiesSane) {
  RestaurantCart cart;
  // Lines merge by product id. The last argument says whether the given rate replaces the one on
  // an existing line.
  EXPECT_TRUE(cart.add(product(7, 100), 1, 100, false));
  EXPECT_TRUE(cart.add(product(7, 100), 1, 100, false));
  ASSERT_EQ(cart.size(), 1u);
  EXPECT_EQ(cart.lines()[0].qty, 2);
  EXPECT_EQ(cart.lines()[0].category_id, 3);
  cart.add(product(7, 100), 1, 90, false);  // a card keeps the line's rate
  EXPECT_EQ(cart.lines()[0].rate, 100);
  cart.add(product(7, 100), 2, 90, true);  // a quick add replaces it
  EXPECT_EQ(cart.lines()[0].rate, 90);
  // 1 + 1 + 1 + 2: the quantity adds up whether or not the rate is replaced.
  EXPECT_EQ(cart.lines()[0].qty, 5);
  // A product without an id and a quantity of zero are both refused, so neither leaves a line
  // behind.
  EXPECT_FALSE(cart.add(product(0, 10), 1, 10, false));
  EXPECT_FALSE(cart.add(product(8, 10), 0, 10, false));
  // A negative rate is stored as 0 and does not refuse the line; a fractional quantity is
  // accepted.
  cart.add(product(8, 10), 0.5, -4, false);
  EXPECT_EQ(cart.lines()[1].rate, 0);
  // The minus button never goes below 1, and it lifts 0.5 up to 1. Smaller quantities can only be
  // typed.
  cart.minus(1);
  EXPECT_EQ(cart.lines()[1].qty, 1);
  cart.minus(1);
  EXPECT_EQ(cart.lines()[1].qty, 1);
  // A refused quantity leaves the line as it was.
  EXPECT_FALSE(cart.set_qty(1, -2));
  EXPECT_FALSE(cart.set_qty(1, 0));
  EXPECT_TRUE(cart.set_qty(1, 2.25));
  EXPECT_EQ(format_qty(cart.lines()[1].qty), "2.25");
  EXPECT_EQ(format_qty(1.0), "1");
}

TEST(RestaurantTotals, DiningExampleWithServiceAndCashTax) {
  RestaurantCart cart = cart_of(1000);
  Adjustments boxes;
  // The first rate is the cash one: the "cash" mode in a later test yields 16.
  TaxRates rates{16, 5};
  // The order matters: defaults first, then the mode's 10 percent service, then what the user
  // types, then the refresh that derives the rest.
  apply_fresh_defaults(boxes, rates);
  apply_mode_adjustments(boxes, true, 10, rates);
  boxes.discount_amount = "100";
  const Totals t = refresh_totals(cart, boxes, true);
  // Service is taken after the discount: (1000 - 100) * 10% = 90. Tax then applies to 990, giving
  // 158.4 and a total of 1148.4.
  EXPECT_DOUBLE_EQ(t.service_amount, 90);
  EXPECT_DOUBLE_EQ(t.before_tax, 990);
  EXPECT_NEAR(t.tax_amount, 158.4, 1e-9);
  EXPECT_NEAR(t.grand_total, 1148.4, 1e-9);
  // refresh_totals also writes back into the boxes: 100 off 1000 fills the percent box with 10.
  EXPECT_EQ(boxes.discount_percent, "10");
  const Json map = totals_payload(cart, boxes, true);
  // Despite its name, "service_charges" carries the percent; the money is in "service_amount".
  // "charges" is a separate figure, used for delivery.
  EXPECT_EQ(map["service_charges"], 10);
  EXPECT_EQ(map["service_amount"], 90);
  EXPECT_EQ(map["grand_total"], 1148.4);
  EXPECT_EQ(map["net_total"], 1148.4);
  EXPECT_EQ(map["charges"], 0);
}

// What the screen shows is what goes out and what comes back: amounts typed as amounts
// are sent as typed, and an order read back shows the same figures.
TEST(RestaurantTotals, TypedAmountsAreSentAndReadBackAsShown) {
  struct Case {
    double subtotal;
    const char* service_amount;
    const char* discount_amount;
    double want_service;
    double want_grand;
  };
  // The service amounts are no round percentages: 500 is about 15.0015% of 3333, and going through
  // a plain 15% would give 499.95. Only an amount carried as an amount survives.
  const Case cases[] = {
      {3333, "500", "0", 500, 4446.28},            // (3333 + 500) * 1.16
      {1000.5, "150.37", "0.5", 150.37, 1334.43},  // (1000 + 150.37) * 1.16
      {999, "0", "0", 0, 1158.84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtotal);
    RestaurantCart cart = cart_of(c.subtotal);
    Adjustments boxes;
    TaxRates rates{16, 5};
    apply_fresh_defaults(boxes, rates);
    apply_mode_adjustments(boxes, true, 10, rates);
    boxes.discount_amount = c.discount_amount;
    // The mode has just put in a 10 percent service, so the typed amount and its source must be
    // set after it.
    boxes.service_source = "amount";
    boxes.service_amount = c.service_amount;
    const Totals shown = refresh_totals(cart, boxes, true);
    EXPECT_NEAR(shown.service_amount, c.want_service, 1e-9);
    const Json sent = totals_payload(cart, boxes, true);
    EXPECT_EQ(sent["service_amount"], c.want_service);
    EXPECT_NEAR(sent["grand_total"].get<double>(), c.want_grand, 1e-9);
    // The screen's total is unrounded and the sent one has two decimals: 1334.4292 goes out as
    // 1334.43.
    EXPECT_NEAR(sent["grand_total"].get<double>(), kova::round_to(shown.grand_total, 2), 1e-9);

    OrderContext o;
    o.table_id = 4;
    Json doc = build_order_payload("save_open", o, cart, boxes);
    // Round trip: the payload is read back as a stored order, its lines fill a new cart, and the
    // totals worked out from that must equal those first sent.
    const LoadedOrder back = read_order_document(doc, "dining", {});
    RestaurantCart again;
    for (const CartLine& l : back.lines) again.append(l);
    Adjustments reread = back.boxes;
    const Json resent = totals_payload(again, reread, true);
    EXPECT_EQ(resent["service_amount"], sent["service_amount"]);
    EXPECT_EQ(resent["grand_total"], sent["grand_total"]);
  }
}

TEST(RestaurantTotals, LastTypedBoxWinsAndAmountsAreCapped) {
  struct Case {
    const char* source;
    const char* typed;
    const char* want_percent;
    const char* want_amount;
  };
  // Each row types into one box and checks both. 1500 off a cart of 1000 is cut to 1000 and 100
  // percent, while the half-typed "12." keeps its dot so typing can go on, yet counts as 12.
  const Case cases[] = {
      {"amount", "150", "15", "150"},     {"percent", "20", "20", "200"},
      {"amount", "1500", "100", "1000"},  {"percent", "150", "100", "1000"},
      {"amount", "12.5", "1.25", "12.5"}, {"percent", "12.", "12.", "120"},
  };
  for (const Case& c : cases) {
    RestaurantCart cart = cart_of(1000);
    Adjustments boxes;
    boxes.discount_source = c.source;
    (std::string(c.source) == "percent" ? boxes.discount_percent : boxes.discount_amount) = c.typed;
    refresh_totals(cart, boxes, false);
    EXPECT_EQ(boxes.discount_percent, c.want_percent) << c.source << " " << c.typed;
    EXPECT_EQ(boxes.discount_amount, c.want_amount) << c.source << " " << c.typed;
  }
}

TEST(RestaurantTotals, DiscountFollowsItsSourceAsTheCartGrows) {
  RestaurantCart cart = cart_of(1000);
  Adjustments by_amount;
  // discount_source is left at its default, which behaves as "amount".
  by_amount.discount_amount = "100";
  refresh_totals(cart, by_amount, false);
  Adjustments by_percent;
  by_percent.discount_source = "percent";
  by_percent.discount_percent = "10";
  refresh_totals(cart, by_percent, false);
  // A different product id makes a second line and doubles the subtotal to 2000. The fixed 100 is
  // now 5 percent, while the fixed 10 percent is now 200.
  cart.add(product(2, 1000), 1, 1000, false);
  refresh_totals(cart, by_amount, false);
  refresh_totals(cart, by_percent, false);
  EXPECT_EQ(by_amount.discount_amount, "100");
  EXPECT_EQ(by_amount.discount_percent, "5");
  EXPECT_EQ(by_percent.discount_amount, "200");
}

TEST(RestaurantTotals, DeliveryChargesNoTaxAndCustomTaxClamp) {
  RestaurantCart cart = cart_of(500);
  Adjustments boxes;
  TaxRates rates{16, 5};
  // With false for dining, the 10 percent service passed here is not applied, so the total below
  // is just 500 + 150.
  apply_mode_adjustments(boxes, false, 10, rates);
  boxes.charges = "150";
  boxes.tax_mode = "no_tax";
  // Changing tax_mode alone is not enough; this call brings the percent box in line with the mode.
  sync_tax_mode(boxes, rates);
  const Totals t = refresh_totals(cart, boxes, false);
  EXPECT_DOUBLE_EQ(t.grand_total, 650);
  EXPECT_EQ(totals_payload(cart, boxes, false)["service_amount"], 0);

  Adjustments custom;
  custom.tax_mode = "cash";
  sync_tax_mode(custom, rates);
  EXPECT_EQ(custom.tax_percent, "16");
  custom.tax_mode = "custom";
  EXPECT_TRUE(sync_tax_mode(custom, rates));
  EXPECT_EQ(custom.tax_percent, "16");  // the current percent is kept
  // A typed percent is capped at 100, and the box itself is rewritten.
  custom.tax_percent = "150";
  EXPECT_TRUE(tax_percent_typed(custom));
  EXPECT_EQ(custom.tax_percent, "100");
  // Whole numbers lose their decimals and others get two; a tiny floating-point remainder counts
  // as whole.
  EXPECT_EQ(format_adjustment(12.5), "12.50");
  EXPECT_EQ(format_adjustment(5.0000001), "5");
}

TEST(RestaurantPayload, EachModeSendsItsOwnFieldsAndRequirements) {
  RestaurantCart cart = cart_of(250);
  // Filled with both dining and customer details on purpose: the payload must send only those that
  // belong to the mode.
  OrderContext o;
  o.waiter_id = 3;
  o.waiter_name = "Asif";
  o.table_id = 4;
  o.table_name = "T4";
  o.customer_name = " Ali ";
  o.customer_phone = "0300";
  o.customer_address = "";
  Adjustments boxes;
  Json dining = build_order_payload("save_open", o, cart, boxes);
  EXPECT_EQ(dining["waiter_t_id"], 3);
  EXPECT_EQ(dining["table_id"], 4);
  // The context holds " Ali ", but a dining order sends no customer name.
  EXPECT_EQ(dining["customer_name"], "");
  EXPECT_EQ(dining["items"][0]["printed_qty"], 0.0);
  EXPECT_EQ(dining["splits"], Json::array());
  // Checks the order of the keys, which relies on Json keeping insertion order; sorted keys would
  // put "customer_name" ahead of "settled_edit".
  std::vector<std::string> keys;
  for (auto it = dining.begin(); it != dining.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.front(), "settled_edit");
  EXPECT_EQ(keys.back(), "splits");
  EXPECT_EQ(dining["waiter_name"], "Asif");
  // No table man chosen: the first entry goes out as it stands.
  OrderContext nobody = o;
  nobody.waiter_id = 0;
  nobody.waiter_name = "Select table man";
  const Json unchosen = build_order_payload("save_open", nobody, cart, boxes);
  EXPECT_EQ(unchosen["waiter_t_id"], 0);
  EXPECT_EQ(unchosen["waiter_name"], "Select table man");

  // The context still holds waiter 3 and table 4 from dining; delivery sends 0 for both and trims
  // the customer's name.
  o.mode = "delivery";
  Json delivery = build_order_payload("kot", o, cart, boxes);
  EXPECT_EQ(delivery["waiter_t_id"], 0);
  EXPECT_EQ(delivery["table_id"], 0);
  EXPECT_EQ(delivery["customer_name"], "Ali");

  struct Case {
    const char* mode;
    long long table;
    const char* name;
    const char* phone;
    const char* address;
    long long credit;
    OrderProblem want;
  };
  // Each delivery row lacks one detail, and an address of only spaces counts as missing. Takeaway
  // and food app orders need nothing beyond a filled cart.
  const Case cases[] = {
      {"dining", 0, "", "", "", 0, OrderProblem::NO_TABLE},
      {"dining", 2, "", "", "", 0, OrderProblem::NONE},
      {"takeaway", 0, "", "", "", 0, OrderProblem::NONE},
      {"delivery", 0, "", "1", "x", 0, OrderProblem::NO_NAME},
      {"delivery", 0, "A", "", "x", 0, OrderProblem::NO_PHONE},
      {"delivery", 0, "A", "1", " ", 0, OrderProblem::NO_ADDRESS},
      {"delivery", 0, "A", "1", "x", 0, OrderProblem::NONE},
      {"foodapp", 0, "", "", "", 0, OrderProblem::NONE},
      {"credit", 0, "", "", "", 0, OrderProblem::NO_CREDIT_CUSTOMER},
      {"credit", 0, "", "", "", 9, OrderProblem::NONE},
  };
  for (const Case& c : cases) {
    OrderContext v;
    v.mode = c.mode;
    v.table_id = c.table;
    v.customer_name = c.name;
    v.customer_phone = c.phone;
    v.customer_address = c.address;
    v.credit_customer_id = c.credit;
    EXPECT_EQ(validate_open_order(v, cart), c.want)
        << c.mode << " " << c.name << c.phone << c.address;
    // An empty cart is reported ahead of any other problem: the first row also lacks a table, yet
    // gives EMPTY_CART.
    EXPECT_EQ(validate_open_order(v, RestaurantCart{}), OrderProblem::EMPTY_CART);
  }
}

TEST(RestaurantPayload, ReadsServedAndStoredDocuments) {
  // For a food app order, link_ref holds the app's id and customer_name the app's own order
  // number. The second item has no product id and is dropped on reading.
  const Json doc = {
      {"header",
       {{"mode", "foodapp"},
        {"link_ref", 12},
        {"order_no", 57},
        {"customer_name", "FP-99"},
        {"flat_discount", 20},
        {"tax_mode", "custom"},
        {"invoice_tax_percent", 7}}},
      {"items",
       {{{"product_id", 5}, {"qty", 2}, {"rate", 100}, {"note", "no ice"}, {"printed_qty", 1}},
        {{"product_id", 0}, {"qty", 1}}}},
      {"totals", {{"grand_total", 187.25}, {"discount_percent", 10}}}};
  const LoadedOrder l = read_order_document(doc, "dining", {});
  EXPECT_EQ(l.order.mode, "foodapp");
  EXPECT_EQ(l.order.food_app_id, 12);
  EXPECT_EQ(l.order.food_app_order_no, "FP-99");
  EXPECT_EQ(l.order.order_no, 57);
  ASSERT_EQ(l.lines.size(), 1u);
  // A line stored without a name gets one made from its product id.
  EXPECT_EQ(l.lines[0].name, "Product #5");
  EXPECT_EQ(l.lines[0].description, "no ice");
  EXPECT_EQ(*l.lines[0].printed_qty, 1);
  // The flat amount of 20 from the header fills the box, not the 10 percent in the totals.
  EXPECT_EQ(l.boxes.discount_amount, "20");
  EXPECT_EQ(l.tax_mode, "custom");
  EXPECT_EQ(l.boxes.tax_percent, "7");
  // Taken from the stored grand total, not worked out again: 200 less 20 plus 7% would be 192.60.
  EXPECT_EQ(l.payment_amount, "187.25");

  // A document without a "header" is read from its top level, and order_type stands in for a
  // missing mode.
  const Json flat = {{"order_type", "APP"}, {"table_id", 3}, {"table_name", "old"}};
  EXPECT_EQ(read_order_document(flat, "dining", {}).order.mode, "foodapp");
  const Json dining = {{"order_type", "DINING"}, {"table_id", 3}, {"table_name", "old"}};
  // The current table list overrides the stored name "old", and the document's own type wins over
  // the "credit" passed as fallback.
  const LoadedOrder d = read_order_document(dining, "credit", {{{"t_id", 3}, {"name", "Patio"}}});
  EXPECT_EQ(d.order.table_name, "Patio");
  // An unknown mode becomes dining, not the fallback passed in.
  EXPECT_EQ(read_order_document({{"mode", "bogus"}}, "credit", {}).order.mode, "dining");
}

// An order made on another till may carry line discounts: the screen's line totals and the
// totals it sends are what the slips print for those lines.
TEST(RestaurantPayload, ALineDiscountCountsOnScreenAsOnTheSlip) {
  // The discount is per unit: (350 - 50) * 2 = 600. The naan's discount exceeds its rate, so that
  // line counts 0, and with 90 for tea the subtotal is 690.
  const Json doc = {
      {"order_no", 57},
      {"mode", "takeaway"},
      {"items",
       {{{"product_id", 5}, {"name", "Karahi"}, {"qty", 2}, {"rate", 350}, {"discount", 50}},
        {{"product_id", 6}, {"name", "Naan"}, {"qty", 1}, {"rate", 40}, {"discount", 60}},
        {{"product_id", 7}, {"name", "Tea"}, {"qty", 3}, {"rate", 30}}}}};
  const LoadedOrder l = read_order_document(doc, "takeaway", {});
  RestaurantCart cart;
  for (const CartLine& line : l.lines) cart.append(line);
  ASSERT_EQ(cart.size(), 3u);
  EXPECT_EQ(cart.lines()[0].total(), 600);
  EXPECT_EQ(cart.lines()[1].total(), 0);  // never below nothing
  EXPECT_EQ(cart.subtotal(), 690);
  const Json totals = totals_payload(cart, l.boxes, false);
  EXPECT_EQ(kova::_num(totals["sub_total"]), 690);

  // The slip's lines come from the raw document and its totals from the cart, so the two
  // calculations check each other.
  const std::string slip = kova::build_preprint_text(57, doc, totals, Json::object());
  EXPECT_NE(slip.find("2 x 350"), std::string::npos) << slip;
  // Cuts the slip from the label to the end of its row, so a figure counts only beside its label.
  // A missing label gives an empty string, and the check on it fails.
  const auto amount_line = [&](const std::string& left) {
    const auto at = slip.find(left);
    return at == std::string::npos ? std::string() : slip.substr(at, slip.find('\n', at) - at);
  };
  EXPECT_NE(amount_line("2 x 350").find("600"), std::string::npos) << slip;
  EXPECT_NE(amount_line("Subtotal").find("690"), std::string::npos) << slip;
}

TEST(RestaurantFloor, TableStatesSearchAndShiftTargets) {
  // Free, occupied with an invoice, occupied only by a local order, and occupied by status alone
  // with no name.
  const std::vector<Json> rows = {
      {{"t_id", 1}, {"name", "T1"}, {"status", 0}, {"invoice", 0}, {"local_ref", ""}},
      {{"t_id", 10}, {"name", "T10"}, {"status", 1}, {"invoice", 41}, {"local_ref", ""}},
      {{"t_id", 11}, {"name", "Patio"}, {"status", 0}, {"invoice", 0}, {"local_ref", "abc"}},
      {{"t_id", 12}, {"name", ""}, {"status", 1}, {"invoice", 0}, {"local_ref", ""}},
  };
  // The search ignores case and matches part of a name: "t1" finds T1 and T10.
  EXPECT_EQ(filter_tables(rows, "t1").size(), 2u);
  EXPECT_EQ(filter_tables(rows, "").size(), 4u);
  EXPECT_EQ(table_view(rows[1], 0).tool_tip, "Order #41");
  // Status is 0 here; the local_ref alone makes the table occupied.
  EXPECT_TRUE(table_view(rows[2], 0).occupied);
  EXPECT_EQ(table_view(rows[2], 0).tool_tip, "Offline pending");
  EXPECT_TRUE(table_view(rows[3], 0).occupied);
  EXPECT_EQ(table_view(rows[3], 0).name, "Table 12");
  EXPECT_FALSE(table_view(rows[0], 0).occupied);
  EXPECT_TRUE(table_view(rows[0], 1).selected);
  // Only free tables are offered, which leaves T1. Moving from T1 gives none, since a table is
  // never its own target.
  const auto targets = shift_targets(rows, 10);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0]["t_id"], 1);
  EXPECT_TRUE(shift_targets(rows, 1).empty());
}

TEST(RestaurantFloor, PendingTileTexts) {
  // The label is the order number, "OFF" for an order with only a local reference, or "-" when it
  // has neither.
  EXPECT_EQ(pending_tile_text({{"order_no", 57}, {"customer_name", "Ali"}}), "#57   Ali");
  EXPECT_EQ(pending_tile_text({{"order_no", 0}, {"local_ref", "R"}, {"table_name", "T2"}}),
            "OFF   T2");
  EXPECT_EQ(pending_tile_text({{"name", "x"}}), "-   x");
  // The 25-letter name is cut to 17 letters plus the ellipsis, 18 characters in all.
  EXPECT_EQ(pending_tile_text({{"order_no", 1}, {"customer_name", "Abcdefghijklmnopqrstuvwxy"}}),
            "#1   Abcdefghijklmnopq\u2026");
}

TEST(RestaurantMetrics, ScreenSizes) {
  struct Case {
    int w, h;
    double scale;
    int left, right, centre, products, tables;
    bool narrow;
  };
  // The three widths do not add up to the screen: 1366 - 177 - 368 - 777 leaves 44 for spacing,
  // and the other rows leave 40 and 51, in step with the scale.
  const Case cases[] = {
      {1366, 720, 1.0, 177, 368, 777, 3, 4, false},
      {1024, 600, 0.9, 140, 290, 554, 2, 3, false},
      {2560, 1400, 1.15, 240, 440, 1829, 5, 4, false},
  };
  for (const Case& c : cases) {
    const UiMetrics m = compute_metrics(c.w, c.h);
    EXPECT_DOUBLE_EQ(m.scale, c.scale) << c.w;
    EXPECT_EQ(m.left, c.left) << c.w;
    EXPECT_EQ(m.right, c.right) << c.w;
    EXPECT_EQ(m.centre, c.centre) << c.w;
    EXPECT_EQ(m.product_columns, c.products) << c.w;
    EXPECT_EQ(m.table_columns, c.tables) << c.w;
    EXPECT_EQ(m.narrow, c.narrow) << c.w;
  }
  // Five pixels of height do not change the key, so such sizes count as the same layout.
  EXPECT_TRUE(compute_metrics(1366, 720).same_key(compute_metrics(1366, 725)));
  EXPECT_EQ(order_type_for_mode("foodapp"), "APP");
  // Unknown modes fall back to dining, and order types are read without regard to case.
  EXPECT_EQ(order_type_for_mode("nope"), "DINING");
  EXPECT_EQ(mode_for_order_type("app"), "foodapp");
}
