// Kitchen ticket planning, settlement checks and kitchen printer routing: plain rules.
#include <gtest/gtest.h>

#include "restaurant/kept_tickets.h"
#include "restaurant/kitchen_printers.h"
#include "restaurant/kot_planner.h"
#include "restaurant/settlement.h"

using kova::Json;
using namespace kova::restaurant;

namespace {

// A null `printed` leaves printed_qty out altogether, which is how a line that has never been on a
// ticket looks to the planner; a number is stored as it stands. The id doubles as product_id, so
// these tests can't tell which of the two a function reads.
Json line(int id, double qty, Json printed, int category) {
  Json l = {{"id", id},
            {"product_id", id},
            {"name", "Dish " + std::to_string(id)},
            {"qty", qty},
            {"category_id", category}};
  if (!printed.is_null()) l["printed_qty"] = printed;
  return l;
}

// Keeps the order of the items, so one comparison checks which lines were chosen, how much of
// each, and their sequence. Each item must hold both keys, since reading through a const Json adds
// nothing that is missing.
std::vector<std::pair<int, double>> ids_and_qty(const Json& items) {
  std::vector<std::pair<int, double>> out;
  for (const Json& i : items) out.emplace_back(i["id"].get<int>(), i["qty"].get<double>());
  return out;
}

}  // namespace

TEST(KotPlanner, OnlyWhatTheKitchenHasNotSeen) {
  const Json payload = {{"items", Json::array({line(1, 5, 2, 3), line(2, 2, 2, 3), line(3, 1, 3, 5),
                                               line(4, 2.5, 1, 5), line(5, 1, nullptr, 9),
                                               line(6, 0.1 + 0.2, 0.3, 9)})}};
  // 5 after 2 printed prints 3; untouched prints nothing; lowered prints nothing; 2.5 after
  // 1 prints 1.5; never printed prints all; a rounding speck prints nothing.
  EXPECT_EQ(ids_and_qty(kot_delta_items(payload)),
            (std::vector<std::pair<int, double>>{{1, 3}, {4, 1.5}, {5, 1}}));
  // A payload without an "items" key counts as having no lines and must not throw.
  EXPECT_TRUE(kot_delta_items(Json::object()).empty());
}

TEST(KotPlanner, OnlineTicketsFollowTheServersKitchenCategories) {
  const Json payload = {{"items", Json::array({line(1, 2, nullptr, 3), line(2, 1, nullptr, 5),
                                               line(3, 1, nullptr, 9), line(4, 1, 1, 3)})}};
  // One category id is a string and the other a number; both have to match the integer category_id
  // of the lines. Tickets follow the order of this list, so Drinks comes first although the Grill
  // line is first in the payload.
  Json reply = {
      {"pushed_count", 3},
      {"kot_category_wise", true},
      {"kot_categories", Json::array({{{"category_id", "5"}, {"category_name", "Drinks"}},
                                      {{"category_id", 3}, {"category_name", "Grill"}}})}};
  auto tickets = online_kot_tickets(reply, payload);
  ASSERT_EQ(tickets.size(), 2u);
  EXPECT_EQ(tickets[0].category_name, "Drinks");
  EXPECT_EQ(ids_and_qty(tickets[0].items), (std::vector<std::pair<int, double>>{{2, 1}}));
  EXPECT_EQ(tickets[1].category_id, 3);
  EXPECT_EQ(ids_and_qty(tickets[1].items),
            (std::vector<std::pair<int, double>>{{1, 2}}));  // line 4 already printed

  reply["kot_categories"] = Json::array({{{"category_id", 77}, {"category_name", "Bar"}}});
  tickets = online_kot_tickets(reply, payload);
  ASSERT_EQ(tickets.size(), 1u);  // nothing matched: one ticket with every new line
  EXPECT_EQ(tickets[0].category_id, 0);
  EXPECT_EQ(tickets[0].category_name, "");
  EXPECT_EQ(tickets[0].items.size(), 3u);

  // The server's count overrules the till's own comparison: three lines still look unprinted here,
  // yet no ticket is made.
  reply["pushed_count"] = 0;
  EXPECT_TRUE(online_kot_tickets(reply, payload).empty());
}

TEST(KotPlanner, OfflineTicketsGroupByEveryCategoryPresent) {
  const Json payload = {{"items", Json::array({line(1, 1, nullptr, 7), line(2, 1, nullptr, 0),
                                               line(3, 2, nullptr, 7), line(4, 1, nullptr, 4)})}};
  // Cached categories use the keys t_id and cat_name. Only 4 is cached, so 7 has to be named from
  // its number and 0 gets the fixed name for lines without a category.
  const std::vector<Json> cached = {{{"t_id", 4}, {"cat_name", "Desserts"}}};
  auto tickets = offline_kot_tickets(payload, true, cached);
  ASSERT_EQ(tickets.size(), 3u);
  EXPECT_EQ(tickets[0].category_name, "Category 7");
  EXPECT_EQ(ids_and_qty(tickets[0].items), (std::vector<std::pair<int, double>>{{1, 1}, {3, 2}}));
  EXPECT_EQ(tickets[1].category_name, "Uncategorized");
  EXPECT_EQ(tickets[2].category_name, "Desserts");
  // With the category switch off, the same four lines share one ticket.
  tickets = offline_kot_tickets(payload, false, cached);
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_EQ(tickets[0].items.size(), 4u);
  // mark_all_printed hands back a marked copy, as the payload is const; with every quantity
  // printed there is nothing left to group.
  EXPECT_TRUE(offline_kot_tickets(mark_all_printed(payload), true, cached).empty());
}

TEST(Settlement, ChecksAndSplitsPerMode) {
  const Json payload = {{"totals", {{"grand_total", 1148.40}}}, {"items", Json::array()}};
  const int CASH = 1, BANK = 2;
  // For a row with a refusal, only the message and the focus are compared; its splits, due, change
  // and quick values are placeholders that the loop never reaches.
  struct Case {
    const char* mode;
    int bank;
    double received;
    const char* refusal;
    const char* focus;
    Json splits;
    double due, change;
    bool quick;
  } cases[] = {
      {"dining", CASH, 1200, "", "", Json::array({{{"bank_id", CASH}, {"amount", 1148.40}}}), 0,
       51.60, true},
      {"dining", CASH, 1148.39, "", "", Json::array({{{"bank_id", CASH}, {"amount", 1148.40}}}),
       0.01, 0, false},
      {"takeaway", BANK, 1200, "Bank payment cannot be greater than net total.", "amount", nullptr,
       0, 0, false},
      {"takeaway", BANK, 1148.40, "", "", Json::array({{{"bank_id", BANK}, {"amount", 1148.40}}}),
       0, 0, false},
      {"delivery", CASH, 1000, "Payment incomplete. Required Rs 1,148.40.", "amount", nullptr, 0, 0,
       false},
      {"dining", 0, 1148.40, "Please select payment account.", "bank", nullptr, 0, 0, false},
      {"credit", BANK, 0, "", "", Json::array(), 1148.40, 0, false},
      {"credit", CASH, 0, "", "", Json::array(), 1148.40, 0, false},
      {"credit", BANK, 500, "", "", Json::array({{{"bank_id", BANK}, {"amount", 500.0}}}), 648.40,
       0, false},
      {"credit", 0, 500, "Please select payment account.", "bank", nullptr, 0, 0, false},
      {"foodapp", BANK, 1200, "Received amount cannot be greater than net total.", "amount",
       nullptr, 0, 0, false},
      {"foodapp", BANK, -20, "", "", Json::array(), 1148.40, 0, false},
  };
  // A split holds what the bill takes, not what was handed over: 1200 in cash against 1148.40
  // gives a split of 1148.40 and change of 51.60. Cash one cent short still passes with 0.01 due,
  // while 1000 is refused. Credit may be part paid: 500 leaves 648.40 due. A negative foodapp
  // amount counts as nothing received, so the whole total stays due.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.received));
    SettlementInput in{c.mode, payload, c.bank, c.bank == CASH ? "Cash" : "Bank", c.received, CASH};
    const SettlementPlan plan = plan_settlement(in);
    EXPECT_EQ(plan.refusal, c.refusal);
    EXPECT_EQ(plan.focus, c.focus);
    if (!plan.refusal.empty()) {
      EXPECT_TRUE(plan.payload.is_null());  // nothing to send
      continue;
    }
    EXPECT_EQ(plan.payload["splits"], c.splits);
    // Due and change come out of subtractions on doubles, so they are compared with a tolerance;
    // the splits above must match exactly.
    EXPECT_NEAR(plan.payment["due_amount"].get<double>(), c.due, 1e-9);
    EXPECT_NEAR(plan.payment["change_amount"].get<double>(), c.change, 1e-9);
    EXPECT_EQ(plan.payload.value("quick_payment", false), c.quick);
    // The drawer opens only when cash was taken; nothing received names no tender.
    EXPECT_EQ(payment_takes_cash(plan.payment), c.bank == CASH && c.received > 0);
    if (c.received <= 0) {
      EXPECT_EQ(plan.payment["bank_name"], "");
    }
    // The literals belong to the single quick row, 1200 received for 1148.40; another quick row in
    // the table would need its own figures here.
    if (c.quick) {
      EXPECT_EQ(plan.payload["cash_received"], 1200.0);
      EXPECT_NEAR(plan.payload["cash_change"].get<double>(), 51.60, 1e-9);
    }
  }
  SettlementInput zero{"dining", {{"totals", {{"grand_total", 0}}}}, CASH, "Cash", 0, CASH};
  EXPECT_EQ(plan_settlement(zero).refusal, "Net total must be greater than zero.");
}

// Amounts settle by the till's one money rule, as on the sale screen: an exact half cent
// goes to the even cent.
TEST(Settlement, AmountsRoundByTheTillsMoneyRule) {
  // Both amounts are exact in binary, so they are true halves: 100.125 goes down to 100.12 and
  // 100.375 up to 100.38. The change is taken after rounding, 100.38 - 100.12 = 0.26; the raw
  // amounts would give 0.25.
  const Json payload = {{"totals", {{"grand_total", 100.125}}}, {"items", Json::array()}};
  SettlementInput in{"dining", payload, 1, "Cash", 100.375, 1};
  const SettlementPlan plan = plan_settlement(in);
  ASSERT_EQ(plan.refusal, "");
  EXPECT_DOUBLE_EQ(plan.net_total, 100.12);
  EXPECT_DOUBLE_EQ(plan.payment["received_amount"].get<double>(), 100.38);
  EXPECT_DOUBLE_EQ(plan.payment["change_amount"].get<double>(), 0.26);
}

// A kept ticket is tried again less and less often, and one that may have come out
// already is marked when it comes out again.
TEST(KeptTickets, BackOffAndReprintMark) {
  using namespace kova::restaurant;
  // The wait starts at 4 and doubles with each try, 4 * 2^3 = 32, up to a ceiling of 300. At 50
  // tries the plain doubling would no longer fit an int, so the ceiling has to hold there too.
  EXPECT_EQ(kept_ticket_backoff(0), 4);
  EXPECT_EQ(kept_ticket_backoff(1), 8);
  EXPECT_EQ(kept_ticket_backoff(3), 32);
  EXPECT_EQ(kept_ticket_backoff(50), 300);
  EXPECT_FALSE(kept_ticket_may_have_printed(""));
  // A connection that was never made cannot have carried any bytes, whereas a broken pipe or an
  // interruption comes after sending may have begun.
  EXPECT_FALSE(kept_ticket_may_have_printed("Connection refused"));
  EXPECT_FALSE(kept_ticket_may_have_printed("No route to host"));
  EXPECT_TRUE(kept_ticket_may_have_printed("Broken pipe"));
  EXPECT_TRUE(kept_ticket_may_have_printed("Interrupted while printing."));
  const std::string once = mark_reprint("KOT\nT4\n");
  EXPECT_EQ(once.rfind("*** REPRINT ***\n", 0), 0u);
  // Marking is idempotent, so a ticket that fails several times still carries one mark.
  EXPECT_EQ(mark_reprint(once), once);
}

TEST(KitchenPrinters, CategoryPrinterElseTheReceiptPrinter) {
  // Printers are keyed by the category number as a string, and the spaces around the receipt
  // printer's type must be trimmed. The entry for 5 is passed over as a whole: its address is not
  // combined with the receipt printer's type. Category 0 has no entry and falls back as well.
  const Json settings = {
      {"printer_type", " network "},
      {"printer_address", "127.0.0.1:9100"},
      {"kot_printers",
       {{"3", {{"printer_type", "network"}, {"printer_address", "127.0.0.1:9103"}}},
        {"5", {{"printer_type", ""}, {"printer_address", "ignored"}}}}}};
  EXPECT_EQ(kitchen_printer(settings, 3), (PrinterTarget{"network", "127.0.0.1:9103"}));
  EXPECT_EQ(kitchen_printer(settings, 5), (PrinterTarget{"network", "127.0.0.1:9100"}));
  EXPECT_EQ(kitchen_printer(settings, 0), (PrinterTarget{"network", "127.0.0.1:9100"}));
  EXPECT_EQ(receipt_printer(Json::object()), (PrinterTarget{"windows", ""}));
}
