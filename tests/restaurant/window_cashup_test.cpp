// Paid orders of the restaurant screen in the till's cash-up journal: paid online with
// change, and paid while the server is away (queued, counted as not yet sent) then pushed.
#include <QLineEdit>
#include <QPushButton>

#include "core/till_journal.h"
#include "restaurant/restaurant_cart.h"
#include "restaurant/restaurant_store.h"
#include "window_fixture.h"

using kova::Json;
using kova::test::RestaurantScreen;
using kova::test::wait_until;

namespace {

class RestaurantCashUp : public RestaurantScreen {
 protected:
  kova::CashupReport x() { return *journal->x_report({repository->cash_bank_id(), {}}, "test"); }
  // Pays the order on screen with `received` in cash.
  double pay(double over) {
    window->prompts().confirm_payment = [](const Json&, const Json&) { return 1; };
    const double net = window->totals_payload()["grand_total"].get<double>();
    find<QLineEdit>("payment_amount")->setText(QString::number(net + over, 'f', 2));
    button("Paid (Ctrl+Enter)")->click();
    settle();
    return net;
  }
  std::unique_ptr<kova::TillJournal> journal;
};

TEST_F(RestaurantCashUp, PaidOrdersOnlineAndQueuedAreCountedOnceInTheDrawer) {
  journal = std::make_unique<kova::TillJournal>(
      kova::TillJournal::file_for(_dir.path().toStdString(), "1", "1", "R"));
  ASSERT_TRUE(journal->open()) << journal->last_error();
  ASSERT_TRUE(journal->open_shift("demo", 100000).ok);
  auto& w = open();
  w.set_journal(journal.get());
  const Json cards = api->search_products("", 0, 20)["cards"];
  ASSERT_GE(cards.size(), 2u);

  click_table("T6");
  w.add_product_to_cart(cards[0], 2, kova::restaurant::product_rate(cards[0]), false);
  const double first = pay(50);  // 50 change handed back
  ASSERT_EQ(x().sales, 1) << w.status_text().toStdString();
  EXPECT_EQ(x().cash()->expected, 100000 + kova::to_cents(first));

  // The server is away: the payment waits in the queue and the report names it.
  const int control = control_port();
  faults({{"down", true}});
  w.set_connection(false);
  click_table("T7");
  w.add_product_to_cart(cards[1], 1, kova::restaurant::product_rate(cards[1]), false);
  const double second = pay(0);
  ASSERT_EQ(x().unsent, 1) << w.status_text().toStdString();
  EXPECT_EQ(x().cash()->expected, 100000 + kova::to_cents(first) + kova::to_cents(second));

  // Back online, pushed: still one sale each, none waiting.
  bring_back(control);
  ASSERT_TRUE(wait_until(
      [&] {
        w.set_connection(true);
        w.push_offline_actions();
        settle(100);
        return w.store()->actions_to_send().empty() && w.store()->queued_actions("sending").empty();
      },
      15000));
  EXPECT_EQ(x().sales, 2);
  EXPECT_EQ(x().unsent, 0);
  EXPECT_EQ(x().cash()->expected, 100000 + kova::to_cents(first) + kova::to_cents(second));
}

}  // namespace
