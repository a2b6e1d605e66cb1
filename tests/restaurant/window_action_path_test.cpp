// Each order action against the demo server while its answer is late, lost or never
// comes: the action lands on its own order exactly once, and the order the waiter opened
// meanwhile stays on screen as it was.
#include <QElapsedTimer>
#include <QLineEdit>

#include "core/task_runner.h"
#include "restaurant/restaurant_cart.h"
#include "window_fixture.h"

using kova::Json;
using kova::test::RestaurantScreen;
using kova::test::wait_until;

namespace {

constexpr int A = 10;       // the order the action is about
constexpr int B = 11;       // the table the waiter opens while it is out
constexpr int TARGET = 12;  // where a shift moves the order

class ActionPath : public RestaurantScreen {
 protected:
  void TearDown() override {
    faults({{"clear", true}, {"down", false}});
    // Leave the three tables free for the next case.
    for (int t : {A, B, TARGET})
      if (const long long no = table_invoice(t); no > 0)
        api->cancel({{"order_no", no}, {"reason", "test"}});
    RestaurantScreen::TearDown();
  }

  Json product(int n) {
    const Json cards = api->search_products("", 0, 20)["cards"];
    return cards[static_cast<std::size_t>(n)];
  }
  void add(const Json& p, double qty) {
    window->add_product_to_cart(p, qty, kova::restaurant::product_rate(p), false);
  }
  // The server back up: while it is down only its control port answers.
  // Sends whatever was queued until nothing waits (bounded).
  void drain() {
    for (int i = 0; i < 40; ++i) {
      const bool waiting = !window->store()->actions_to_send().empty() ||
                           !window->store()->queued_actions("sending").empty();
      if (!waiting) return;
      window->set_connection(true);
      window->push_offline_actions();
      settle(100);
    }
    ADD_FAILURE() << "queue never drained: " << window->status_text().toStdString();
  }
  // A fresh screen and the three tables free, on the server and in the store.
  void free_tables() {
    window->reset_after_open_action("dining");
    for (int t : {A, B, TARGET}) {
      if (const long long open_no = table_invoice(t); open_no > 0)
        api->cancel({{"order_no", open_no}, {"reason", "test"}});
      window->store()->update_restaurant_table_status(t, 0, 0, "");
    }
    window->refresh_live_restaurant_state();
    settle();
  }
  static int count_orders(const Json& orders, int table, const char* status) {
    int n = 0;
    for (const Json& o : orders)
      n += o["header"]["table_id"] == table && o["header"]["status"] == status;
    return n;
  }
};

struct Case {
  const char* action;
  const char* path;    // the server path the action goes to
  const char* button;  // how the waiter starts it
};

const Case ACTIONS[] = {
    {"save", "api/order/save-open", "Save (Ctrl+S)"},
    {"kot", "api/order/kot", "KOT (Ctrl+K)"},
    {"preprint", "api/order/preprint", "Pre-Print (Ctrl+P)"},
    {"settle", "api/order/settle", "Paid (Ctrl+Enter)"},
    {"shift", "api/order/shift-table", "Shift Table"},
    {"cancel", "api/order/cancel", "Cancel Order"},
};
const char* const FAULTS[] = {"late", "lost", "down"};

TEST_F(ActionPath, EachActionLandsOnItsOwnOrderOnceWhateverBecomesOfItsAnswer) {
  auto& w = open();
  w.prompts().confirm_payment = [](const Json&, const Json&) { return 1; };
  w.prompts().confirm = [](const QString&, const QString&) { return true; };
  w.prompts().ask_text = [](const QString&, const QString&) {
    return std::optional<QString>("test");
  };
  const Json first = product(0), second = product(1), other = product(2);
  const int control = control_port();
  for (const Case& c : ACTIONS) {
    for (const char* fault : FAULTS) {
      const std::string what = std::string(c.action) + " / " + fault;
      SCOPED_TRACE(what);
      faults({{"clear", true}});
      w.set_connection(true);
      // The order on table A: saved first unless the action is the save itself.
      click_table(QString("T%1").arg(A));
      add(first, 1);
      long long no = 0;
      if (std::string(c.action) != "save") {
        button("Save (Ctrl+S)")->click();
        settle();
        no = table_invoice(A);
        ASSERT_GT(no, 0) << w.status_text().toStdString();
        click_table(QString("T%1").arg(A));
        ASSERT_EQ(w.order_context().order_no, no);
      }
      if (std::string(c.action) != "shift" && std::string(c.action) != "cancel") add(second, 2);
      if (std::string(c.action) == "settle") {
        const double net = w.totals_payload()["grand_total"].get<double>();
        find<QLineEdit>("payment_amount")->setText(QString::number(net, 'f', 2));
      }
      // The target by its name: the list offers "T12  [#12]" and the like.
      w.prompts().choose = [](const QString&, const QString&, const QStringList& items) {
        for (int i = 0; i < items.size(); ++i)
          if (items[i].startsWith(QString("T%1 ").arg(TARGET))) return std::optional<int>(i);
        ADD_FAILURE() << "T" << TARGET << " not offered: " << items.join(" | ").toStdString();
        return std::optional<int>();
      };
      const std::size_t orders_before = server_orders().size();

      if (std::string(fault) == "late")
        faults({{"delay", {{"path", c.path}, {"seconds", 1.5}, {"count", 1}}}});
      if (std::string(fault) == "lost")
        faults({{"ignore_client_ref", true},
                {"drop", {{"path", c.path}, {"count", 1}, {"only_ok", true}}}});
      if (std::string(fault) == "down") faults({{"down", true}});
      button(c.button)->click();
      const std::string said = w.status_text().toStdString();
      // The waiter opens another table and starts its order while the action is out.
      kova::test::pump(50);
      click_table(QString("T%1").arg(B));
      add(other, 3);
      settle(200);
      if (std::string(fault) == "down") bring_back(control);
      drain();
      settle(300);

      // The screen still shows table B's order, as the waiter left it.
      EXPECT_EQ(w.order_context().table_id, B);
      ASSERT_EQ(w.cart().lines().size(), 1u);
      EXPECT_EQ(w.cart().lines()[0].qty, 3);
      EXPECT_EQ(table_invoice(B), 0);

      // The action reached its own order, once.
      const Json orders = server_orders();
      const std::string action = c.action;
      if (action == "save") {
        EXPECT_EQ(orders.size(), orders_before + 1);
        no = table_invoice(A);
      } else {
        EXPECT_EQ(orders.size(), orders_before);
      }
      const Json order = server_order(no);
      ASSERT_TRUE(order.is_object()) << "no order " << no;
      const std::string status = order["header"]["status"];
      if (action == "save" || action == "kot" || action == "preprint") {
        EXPECT_EQ(status, "pending");
        EXPECT_EQ(count_orders(orders, A, "pending"), 1);
        ASSERT_EQ(order["items"].size(), 2u);
        EXPECT_EQ(order["kot_batches"], action == "kot" ? 1 : 0);
        if (action == "preprint") {
          EXPECT_EQ(order["header"]["preprinted"], true);
        }
      }
      if (action == "settle") {
        EXPECT_EQ(status, "settled");
        EXPECT_EQ(table_invoice(A), 0);
        EXPECT_EQ(order["header"]["splits"].size(), 1u);
      }
      if (action == "cancel") {
        EXPECT_EQ(status, "cancelled");
        EXPECT_EQ(table_invoice(A), 0);
      }
      if (action == "shift") {
        EXPECT_EQ(order["header"]["table_id"], TARGET) << said;
        EXPECT_EQ(table_invoice(A), 0);
        EXPECT_EQ(table_invoice(TARGET), no);
      }
      EXPECT_TRUE(w.store()->queued_actions("unknown").empty());
      free_tables();  // for the next case
    }
  }
}

// A question answered after the screen moved on (another table opened while it was up, as
// a late answer or a quick waiter does) acts on the order it named, never on the one on
// screen by then, which stays as it is.
TEST_F(ActionPath, AQuestionAnsweredAfterTheScreenMovedOnActsOnTheOrderItNamed) {
  auto& w = open();
  const Json first = product(0), other = product(2);
  const auto move_on = [&] {
    click_table(QString("T%1").arg(B));
    add(other, 3);
  };
  w.prompts().confirm_payment = [&](const Json&, const Json&) {
    move_on();
    return 1;
  };
  w.prompts().choose = [&](const QString&, const QString&, const QStringList& items) {
    move_on();
    for (int i = 0; i < items.size(); ++i)
      if (items[i].startsWith(QString("T%1 ").arg(TARGET))) return std::optional<int>(i);
    return std::optional<int>();
  };
  w.prompts().confirm = [](const QString&, const QString&) { return true; };
  w.prompts().ask_text = [&](const QString&, const QString&) {
    move_on();
    return std::optional<QString>("test");
  };
  const struct {
    const char* kind;
    const char* button;
  } cases[] = {
      {"settle", "Paid (Ctrl+Enter)"}, {"shift", "Shift Table"}, {"cancel", "Cancel Order"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string kind = c.kind;
    click_table(QString("T%1").arg(A));
    add(first, 1);
    button("Save (Ctrl+S)")->click();
    settle();
    const long long no = table_invoice(A);
    ASSERT_GT(no, 0) << w.status_text().toStdString();
    click_table(QString("T%1").arg(A));
    ASSERT_EQ(w.order_context().order_no, no);
    if (kind == "settle") {
      const double net = w.totals_payload()["grand_total"].get<double>();
      find<QLineEdit>("payment_amount")->setText(QString::number(net, 'f', 2));
    }
    const std::size_t orders_before = server_orders().size();
    button(c.button)->click();
    settle(200);

    const Json order = server_order(no);
    ASSERT_TRUE(order.is_object());
    EXPECT_EQ(server_orders().size(), orders_before);
    if (kind == "settle") {
      EXPECT_EQ(order["header"]["status"], "settled");
    }
    if (kind == "cancel") {
      EXPECT_EQ(order["header"]["status"], "cancelled");
    }
    if (kind == "shift") {
      EXPECT_EQ(order["header"]["table_id"], TARGET);
      EXPECT_EQ(table_invoice(TARGET), no);
    }
    EXPECT_EQ(table_invoice(A), 0);
    EXPECT_EQ(table_invoice(B), 0);
    EXPECT_EQ(w.order_context().table_id, B);
    EXPECT_EQ(w.order_context().order_no, 0);
    ASSERT_EQ(w.cart().lines().size(), 1u);
    EXPECT_EQ(w.cart().lines()[0].qty, 3);

    free_tables();
  }
}

// Work queued behind a replay run going (its order's earlier work is out) goes as soon as
// that run ends, not at the next round of the replay timer.
TEST_F(ActionPath, WorkQueuedBehindARunningReplayFollowsItAtOnce) {
  auto& w = open();
  const int control = control_port();
  const Json first = product(0), second = product(1);
  faults({{"down", true}});
  click_table(QString("T%1").arg(A));
  add(first, 1);
  button("Save (Ctrl+S)")->click();
  settle();
  ASSERT_EQ(w.store()->actions_to_send().size(), 1u);
  bring_back(control);
  w.set_connection(true);
  faults({{"delay", {{"path", "api/order/save-open"}, {"seconds", 3}, {"count", 1}}}});
  w.push_offline_actions();
  kova::test::pump(300);
  ASSERT_TRUE(w.pushing_offline_actions());

  // The till's own copy opens while the save is still out.
  table_card(QString("T%1").arg(A))->click();
  ASSERT_TRUE(wait_until([&] { return w.cart().lines().size() == 1u; }, 3000))
      << w.status_text().toStdString();
  ASSERT_TRUE(w.pushing_offline_actions());
  add(second, 2);
  button("KOT (Ctrl+K)")->click();
  // Well inside the replay timer's round, which would otherwise be the next chance.
  ASSERT_TRUE(wait_until(
      [&] {
        return !w.pushing_offline_actions() && w.store()->actions_to_send().empty() &&
               w.store()->queued_actions("sending").empty();
      },
      8000))
      << w.status_text().toStdString();
  settle();

  const long long no = table_invoice(A);
  ASSERT_GT(no, 0);
  const Json order = server_order(no);
  ASSERT_TRUE(order.is_object());
  EXPECT_EQ(order["items"].size(), 2u);
  EXPECT_EQ(order["kot_batches"], 1);
}

// Closing the screen while a catalogue sync and a 20-second request are out is instant
// and safe: the jobs keep what they use and their answers are dropped.
TEST_F(ActionPath, ClosingWhileASyncAndARequestAreBlockedIsInstant) {
  auto& w = open();
  faults({{"delay", {{"path", "sync"}, {"seconds", 3}, {"count", 4}, {"before", true}}}});
  faults({{"delay", {{"path", "api/order/save-open"}, {"seconds", 3}, {"count", 1}}}});
  w.sync_catalogue();
  click_table(QString("T%1").arg(A));
  add(product(0), 1);
  button("Save (Ctrl+S)")->click();
  kova::test::pump(200);
  ASSERT_TRUE(w.busy());
  QElapsedTimer clock;
  clock.start();
  window.reset();
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_TRUE(kova::TaskRunner::wait_for_orphans(20000));
}

}  // namespace
