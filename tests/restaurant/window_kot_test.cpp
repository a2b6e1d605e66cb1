// Kitchen tickets, pre-bills and settlement from the restaurant screen against the demo
// server, with receipt and kitchen printers listening on real TCP ports of 127.0.0.1.
#include <QComboBox>
#include <QDialog>
#include <QTableWidget>
#include <QTest>
#include <cmath>

#include "core/settings.h"
#include "kitchen_printer.h"
#include "restaurant/restaurant_cart.h"
#include "restaurant/settlement_dialog.h"
#include "window_fixture.h"

using kova::Json;
using kova::test::KitchenPrinter;
using kova::test::RestaurantScreen;
using kova::test::wait_until;

namespace {

class RestaurantKot : public RestaurantScreen {
 protected:
  void TearDown() override {
    faults({{"clear", true}, {"down", false}, {"settings", {{"show_kot_category_wise", false}}}});
    RestaurantScreen::TearDown();
  }

  // Printer settings as the settings dialog would store them, plus kitchen printers.
  static void use_printers(const KitchenPrinter& receipt, const Json& kitchen = Json::object()) {
    kova::Settings s = kova::Settings::load();
    s["printer_type"] = "network";
    s["printer_address"] = receipt.address();
    s["kot_printers"] = kitchen;
    ASSERT_TRUE(s.save());
  }

  // Two products of one category and one of another.
  struct Menu {
    Json a, b, c;
  };
  Menu menu() {
    Menu m;
    const Json cards = api->search_products("", 0, 150)["cards"];
    for (const Json& p : cards) {
      if (m.a.is_null())
        m.a = p;
      else if (m.b.is_null() && p["category_id"] != m.a["category_id"])
        m.b = p;
      else if (!m.b.is_null() && m.c.is_null() && p["category_id"] == m.b["category_id"] &&
               p["id"] != m.b["id"])
        m.c = p;
    }
    EXPECT_FALSE(m.c.is_null());
    return m;
  }
  static std::string name_of(const Json& p) { return p["name"].get<std::string>().substr(0, 12); }

  void add(const Json& p, double qty) {
    window->add_product_to_cart(p, qty, kova::restaurant::product_rate(p), false);
  }

  std::optional<kova::restaurant::PrintJob> print_job(const std::string& status) {
    auto jobs = window->store()->print_jobs(status, "kot");
    if (jobs.empty()) return std::nullopt;
    return jobs.back();
  }
};

}  // namespace

TEST_F(RestaurantKot, KitchenTicketsReachEachCategoryPrinterWithOnlyWhatIsNew) {
  faults({{"settings", {{"show_kot_category_wise", true}}}});
  KitchenPrinter counter, first, second;
  const Menu m = menu();
  const std::string cat_a = std::to_string(m.a["category_id"].get<long long>());
  const std::string cat_b = std::to_string(m.b["category_id"].get<long long>());
  use_printers(counter,
               {{cat_a, {{"printer_type", "network"}, {"printer_address", first.address()}}},
                {cat_b, {{"printer_type", "network"}, {"printer_address", second.address()}}}});
  auto& w = open();
  click_table("T3");
  add(m.a, 2);
  add(m.b, 1);
  button("KOT (Ctrl+K)")->click();
  settle();
  ASSERT_TRUE(wait_until([&] { return first.slips().size() == 1 && second.slips().size() == 1; }))
      << w.status_text().toStdString();
  const long long no = table_invoice(3);
  ASSERT_GT(no, 0);
  EXPECT_EQ(first.count(name_of(m.a)), 1);
  EXPECT_EQ(first.count(name_of(m.b)), 0);
  EXPECT_EQ(first.count("x 2"), 1);
  EXPECT_EQ(second.count(name_of(m.b)), 1);
  EXPECT_EQ(second.count("Order #" + std::to_string(no)), 1);

  // Reopened from the server: one more of the first dish and a new dish of the second
  // category; each kitchen gets only that.
  click_table("T3");
  settle();
  ASSERT_EQ(w.cart().size(), 2u);
  add(m.a, 1);
  add(m.c, 1);
  button("KOT (Ctrl+K)")->click();
  settle();
  ASSERT_TRUE(wait_until([&] { return first.slips().size() == 2 && second.slips().size() == 2; }));
  const std::string again_first = first.slips()[1], again_second = second.slips()[1];
  EXPECT_NE(again_first.find(name_of(m.a)), std::string::npos);
  EXPECT_NE(again_first.find("x 1"), std::string::npos);
  EXPECT_EQ(again_second.find(name_of(m.b)), std::string::npos);
  EXPECT_NE(again_second.find(name_of(m.c)), std::string::npos);

  // Nothing new: a clear word, nothing sent, nothing printed.
  click_table("T3");
  settle();
  button("KOT (Ctrl+K)")->click();
  settle(300);
  EXPECT_EQ(w.status_text(), "No new KOT items to print");
  EXPECT_EQ(w.cart().size(), 3u);
  EXPECT_EQ(first.slips().size() + second.slips().size(), 4u);
  EXPECT_TRUE(counter.slips().empty());
  EXPECT_EQ(server_order(no)["kot_batches"], 2);
}

TEST_F(RestaurantKot, ATicketForAPrinterThatIsOffIsKeptAndSentWhenItIsBack) {
  KitchenPrinter counter;
  use_printers(counter);
  counter.stop();
  auto& w = open();
  button("Take Away")->click();
  settle();
  const Menu m = menu();
  add(m.a, 3);
  button("KOT (Ctrl+K)")->click();
  settle();
  ASSERT_TRUE(wait_until([&] { return toast_text().startsWith("KOT print failed: "); }))
      << toast_text().toStdString();
  ASSERT_TRUE(print_job("failed"));
  EXPECT_TRUE(w.cart().empty());  // the order itself went through

  w.retry_kept_prints();  // still off: stays kept, no second warning
  settle();
  EXPECT_TRUE(print_job("failed"));

  // Back: the automatic retry waits out its back-off; the waiter may send it at once.
  ASSERT_TRUE(counter.start());
  w.retry_kept_prints();
  settle(200);
  EXPECT_TRUE(counter.slips().empty());
  const auto kept = print_job("failed");
  ASSERT_TRUE(kept);
  EXPECT_GE(kept->attempts, 1);
  // The waiter sees it among what the till holds, and sends it; a second click while it is
  // on its way prints nothing more.
  button("Offline Pending")->click();
  settle();
  QTableWidget* tickets = find<QTableWidget>("restaurantKeptTickets");
  ASSERT_TRUE(tickets);
  ASSERT_EQ(tickets->rowCount(), 1);
  EXPECT_EQ(tickets->item(0, 2)->text(), QString::number(kept->attempts));
  if (const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR"); !out.isEmpty())
    tickets->window()->grab().save(QString::fromUtf8(out) + "/restaurant_kept_tickets.png");
  QPushButton* again = find<QPushButton>("restaurantResendTicket");
  ASSERT_TRUE(again);
  again->click();
  again->click();
  w.resend_kept_ticket(kept->id);
  settle();
  ASSERT_TRUE(wait_until([&] { return counter.slips().size() == 1; }));
  EXPECT_EQ(counter.count(name_of(m.a)), 1);
  EXPECT_EQ(counter.count("x 3"), 1);
  // The toast names the ticket's category when it has one.
  EXPECT_TRUE(toast_text().startsWith("Kept KOT") &&
              toast_text().endsWith(" sent to the kitchen printer."))
      << toast_text().toStdString();
  EXPECT_FALSE(print_job("failed"));
  EXPECT_EQ(counter.count("REPRINT"), 0);  // the printer was never reached before
  w.retry_kept_prints();
  settle(200);
  EXPECT_EQ(counter.slips().size(), 1u);
}

TEST_F(RestaurantKot, SettlementWithCashChangeAndWithACreditCustomerPayingPart) {
  KitchenPrinter counter;
  use_printers(counter);
  auto& w = open();
  const Menu m = menu();
  std::vector<Json> confirmed;
  w.prompts().confirm_payment = [&](const Json& totals, const Json& payment) {
    confirmed.push_back({{"totals", totals}, {"payment", payment}});
    return 2;  // save and print
  };
  click_table("T4");
  add(m.a, 2);
  const double net = w.totals_payload()["grand_total"].get<double>();
  auto* amount = find<QLineEdit>("payment_amount");
  amount->setText(QString::number(net + 50, 'f', 2));
  button("Paid (Ctrl+Enter)")->click();
  settle();
  ASSERT_EQ(confirmed.size(), 1u) << w.status_text().toStdString();
  EXPECT_NEAR(confirmed[0]["payment"]["change_amount"].get<double>(), 50, 1e-6);
  // The status line says "paid successfully", then what became of the receipt.
  EXPECT_TRUE(w.status_text().endsWith("paid successfully.") ||
              w.status_text() == "Final receipt printed")
      << w.status_text().toStdString();
  ASSERT_TRUE(wait_until([&] { return counter.slips().size() == 1; }));
  EXPECT_EQ(counter.count("FINAL RECEIPT"), 1);
  EXPECT_EQ(counter.count("Change"), 1);
  EXPECT_EQ(table_invoice(4), 0);

  button("Credit")->click();
  settle();
  w.prompts().pick_customer = [](const QString&) {
    return std::optional<Json>(Json{{"t_id", 5}, {"name", "Hotel Account"}, {"mobile", "0301"}});
  };
  auto* bar = find<QWidget>("restaurantModeContextBar");
  for (QLineEdit* e : bar->findChildren<QLineEdit*>())
    if (e->placeholderText() == "Search credit customer...") {
      e->setFocus();
      QTest::keyClick(e, Qt::Key_Return);
    }
  add(m.b, 4);
  const double credit_net = w.totals_payload()["grand_total"].get<double>();
  const double part = std::round(credit_net * 50) / 100;
  find<QLineEdit>("payment_amount")->setText(QString::number(part, 'f', 2));
  button("Paid (Ctrl+Enter)")->click();
  settle();
  ASSERT_EQ(confirmed.size(), 2u) << w.status_text().toStdString();
  EXPECT_NEAR(confirmed[1]["payment"]["due_amount"].get<double>(), credit_net - part, 0.006);
  long long credit_no = 0;
  for (const Json& o : server_orders())
    if (o["header"]["order_type"] == "CREDIT" && o["header"]["status"] == "settled")
      credit_no = o["header"]["order_no"];
  ASSERT_GT(credit_no, 0);
  const Json settled = server_order(credit_no);
  EXPECT_EQ(settled["header"]["credit_customer_id"], 5);
  ASSERT_EQ(settled["header"]["splits"].size(), 1u);
  EXPECT_NEAR(settled["header"]["splits"][0]["amount"].get<double>(), part, 0.006);
  EXPECT_NEAR(settled["settlement"]["due_amount"].get<double>(), credit_net - part, 0.006);
}

TEST_F(RestaurantKot, BadInputGetsAClearWordAndChangesNothing) {
  auto& w = open();
  const Menu m = menu();
  int confirms = 0;
  w.prompts().confirm_payment = [&](const Json&, const Json&) { return ++confirms, 1; };
  const std::size_t orders_before = server_orders().size();

  // Paying less than the bill.
  button("Take Away")->click();
  settle();
  add(m.a, 1);
  find<QLineEdit>("payment_amount")->setText("1");
  button("Paid (Ctrl+Enter)")->click();
  settle();
  EXPECT_TRUE(w.status_text().startsWith("Payment incomplete. Required Rs "))
      << w.status_text().toStdString();
  EXPECT_EQ(confirms, 0);
  EXPECT_EQ(w.cart().size(), 1u);
  EXPECT_EQ(server_orders().size(), orders_before);

  // Settle it, load it again and try to cancel it.
  find<QLineEdit>("payment_amount")
      ->setText(QString::number(w.totals_payload()["grand_total"].get<double>(), 'f', 2));
  button("Paid (Ctrl+Enter)")->click();
  settle();
  ASSERT_EQ(confirms, 1);
  long long settled_no = 0;
  for (const Json& o : server_orders())
    settled_no = std::max<long long>(settled_no, o["header"]["order_no"].get<long long>());
  w.load_restaurant_order(settled_no);
  settle();
  w.prompts().ask_text = [](const QString&, const QString&) {
    return std::optional<QString>("changed mind");
  };
  w.prompts().confirm = [](const QString&, const QString&) { return true; };
  w.cancel_current_order();
  settle();
  EXPECT_EQ(w.status_text(), QString("Order #%1 is already settled.").arg(settled_no));
  EXPECT_EQ(server_order(settled_no)["header"]["status"], "settled");

  // Shifting onto a table that another till has just taken.
  button("Dining")->click();
  settle();
  click_table("T5");
  add(m.a, 1);
  button("Save (Ctrl+S)")->click();
  settle();
  const long long mine = table_invoice(5);
  ASSERT_GT(mine, 0);
  const Json other =
      api->save_open({{"mode", "dining"},
                      {"table_id", 6},
                      {"items", Json::array({{{"id", m.b["id"]}, {"qty", 1}, {"rate", 10}}})}});
  click_table("T5");
  settle();
  w.prompts().choose = [](const QString&, const QString&,
                          const QStringList& items) -> std::optional<int> {
    for (int i = 0; i < items.size(); ++i)
      if (items[i].startsWith("T6 ")) return i;
    return std::nullopt;
  };
  w.shift_current_order_table();
  settle();
  EXPECT_EQ(w.status_text(), "Table T6 is not free.");
  EXPECT_EQ(table_invoice(5), mine);
  EXPECT_EQ(table_invoice(6), other["order_no"].get<long long>());
  EXPECT_EQ(w.order_context().table_id, 5);
}

// The server makes the kitchen batch and then loses the reply. The till must not take a
// second delivery of the same request ("nothing new") for the kitchen's answer: the
// batch reaches the kitchen printer once, and the order on the server once.
TEST_F(RestaurantKot, AKitchenBatchWhoseReplyIsLostStillPrintsOnce) {
  KitchenPrinter counter;
  use_printers(counter);
  auto& w = open();
  const Menu m = menu();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t slips = counter.slips().size();
    click_table("T2");  // the order is loaded over a connection the till then reuses
    settle();
    add(round == 1 ? m.b : m.a, 2);
    faults({{"drop", {{"path", "api/order/kot/"}, {"count", 1}, {"only_ok", true}}}});
    button("KOT (Ctrl+K)")->click();
    settle();
    w.push_offline_actions();
    settle();
    ASSERT_TRUE(wait_until([&] { return counter.slips().size() == slips + 1; }))
        << w.status_text().toStdString();
    settle(300);
    EXPECT_EQ(counter.slips().size(), slips + 1);
    EXPECT_NE(counter.slips().back().find(name_of(round == 1 ? m.b : m.a)), std::string::npos);
    EXPECT_NE(counter.slips().back().find("x 2"), std::string::npos);
  }
  const long long no = table_invoice(2);
  ASSERT_GT(no, 0);
  const Json order = server_order(no);
  EXPECT_EQ(order["kot_batches"], 3);
  EXPECT_EQ(window->store()->queued_actions("pending").size(), 0u);
}

// "Send Ticket Again" while the kitchen printer is still off says so, and the row can be
// sent again once it is back: one slip, and the row reads sent.
TEST_F(RestaurantKot, SendTicketAgainThatFailsSaysSoAndCanBeAskedAgain) {
  KitchenPrinter counter;
  use_printers(counter);
  counter.stop();
  open();
  button("Take Away")->click();
  settle();
  const Menu m = menu();
  add(m.a, 2);
  button("KOT (Ctrl+K)")->click();
  settle();
  ASSERT_TRUE(print_job("failed"));

  button("Offline Pending")->click();
  settle();
  QTableWidget* tickets = find<QTableWidget>("restaurantKeptTickets");
  QPushButton* again = find<QPushButton>("restaurantResendTicket");
  ASSERT_TRUE(tickets && again);
  ASSERT_EQ(tickets->rowCount(), 1);
  const int tries = tickets->item(0, 2)->text().toInt();
  again->click();
  settle();
  EXPECT_TRUE(toast_text().contains("not printed")) << toast_text().toStdString();
  EXPECT_NE(tickets->item(0, 4)->text(), "sending");
  EXPECT_EQ(tickets->item(0, 2)->text().toInt(), tries + 1);
  EXPECT_FALSE(tickets->item(0, 3)->text().isEmpty());

  ASSERT_TRUE(counter.start());
  again->click();
  settle();
  ASSERT_TRUE(wait_until([&] { return counter.slips().size() == 1; }));
  EXPECT_EQ(tickets->item(0, 4)->text(), "sent");
  again->click();  // already printed: nothing more
  settle(200);
  EXPECT_EQ(counter.slips().size(), 1u);
  EXPECT_FALSE(print_job("failed"));
}
