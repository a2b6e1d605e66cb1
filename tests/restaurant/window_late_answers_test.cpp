// Answers and pickers that come back after the waiter has moved on act on the order they
// were for, and what the waiter typed meanwhile stays.
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include "restaurant/product_card_grid.h"
#include "restaurant/restaurant_cart.h"
#include "window_fixture.h"

using kova::Json;
using kova::test::RestaurantScreen;
using kova::test::wait_until;

namespace {

QLineEdit* customer_field(QWidget* window) {
  for (QLineEdit* e : window->findChildren<QLineEdit*>())
    if (e->placeholderText() == "Search credit customer...") return e;
  return nullptr;
}

}  // namespace

// The waiter types a code, then moves on before the server answers: to another mode (the
// order left), or to a product picked by name. The late answer fills nothing.
TEST_F(RestaurantScreen, ALateCodeLookUpNeverFillsTheEntryRowOfWhatCameSince) {
  enum class Then { other_mode, picked_by_name };
  for (const Then then : {Then::other_mode, Then::picked_by_name}) {
    SCOPED_TRACE(then == Then::other_mode ? "other mode" : "picked by name");
    if (!window) open();
    auto& w = *window;
    button("Take Away")->click();
    settle();
    auto* code = find<QLineEdit>("product_code");
    auto* name = find<QLineEdit>("product_search");
    auto* rate = find<QLineEdit>("rate_edit");
    faults({{"delay", {{"path", "image-search"}, {"seconds", 1.5}, {"count", 1}}}});
    code->setText("P105");
    QTest::keyClick(code, Qt::Key_Return);
    kova::test::pump(150);
    if (then == Then::other_mode) {
      button("Delivery")->click();
    } else {
      w.prompts().pick_product = [](const QString&) -> std::optional<Json> {
        return Json{{"id", 7}, {"name", "Chicken Karahi"}, {"rate", 55}};
      };
      w.open_product_search("k");
    }
    settle(1800);  // the look-up's answer has come by now

    if (then == Then::other_mode) {
      EXPECT_TRUE(code->text().isEmpty()) << code->text().toStdString();
      EXPECT_TRUE(rate->text().isEmpty()) << rate->text().toStdString();
      w.add_quick_product();
      EXPECT_EQ(w.status_text(), "Select product first");
    } else {
      EXPECT_EQ(name->text(), "Chicken Karahi");
      EXPECT_EQ(rate->text(), "55.00");
      w.add_quick_product();
      ASSERT_EQ(w.cart().size(), 1u);
      EXPECT_EQ(w.cart().lines()[0].id, 7);
    }
    w.reset_after_open_action("takeaway");
  }
}

// A credit order asked for by number (F8) opens while the waiter is still in the customer
// picker of the new order: the customer picked is not given to the order that opened.
TEST_F(RestaurantScreen, APickedCustomerIsNotGivenToAnOrderThatOpenedMeanwhile) {
  auto& w = open();
  const Json item = {{"product_id", 1}, {"qty", 1}, {"rate", 10}};
  const long long no = api->save_open({{"mode", "credit"},
                                       {"credit_customer_id", 5},
                                       {"customer_name", "Hotel Account"},
                                       {"items", {item}}})["order_no"];
  ASSERT_GT(no, 0);
  button("Credit")->click();
  settle();

  faults({{"delay", {{"path", "order/" + std::to_string(no)}, {"seconds", 1}, {"count", 1}}}});
  auto* order_no = find<QLineEdit>("order_no_edit");
  order_no->setText(QString::number(no));
  QTest::keyClick(order_no, Qt::Key_Return);
  bool opened_under_picker = false;
  w.prompts().pick_customer = [&](const QString&) -> std::optional<Json> {
    opened_under_picker = wait_until([&] { return w.order_context().order_no == no; }, 5000);
    return Json{{"t_id", 9}, {"name", "Late Pick"}, {"mobile", "0300"}, {"address", "Gulberg"}};
  };
  QLineEdit* customer = customer_field(&w);
  ASSERT_NE(customer, nullptr);
  QTest::keyClicks(customer, "l");
  settle(100);

  ASSERT_TRUE(opened_under_picker);
  EXPECT_EQ(w.order_context().order_no, no);
  EXPECT_EQ(w.order_context().credit_customer_id, 5);
  EXPECT_EQ(customer->text(), "Hotel Account");
  EXPECT_EQ(api->get_order(no)["header"]["credit_customer_id"], 5);
}

// The same with the product picker: a table tapped before it opened answers while it is up.
TEST_F(RestaurantScreen, AProductPickedIsNotOfferedToATableThatOpenedMeanwhile) {
  auto& w = open();
  faults({{"delay", {{"path", "tables/8/status"}, {"seconds", 1}, {"count", 1}}}});
  ASSERT_NE(table_card("T8"), nullptr);
  table_card("T8")->click();
  bool opened_under_picker = false;
  w.prompts().pick_product = [&](const QString&) -> std::optional<Json> {
    opened_under_picker = wait_until([&] { return w.order_context().table_id == 8; }, 5000);
    return Json{{"id", 7}, {"name", "Chicken Karahi"}, {"rate", 55}};
  };
  w.open_product_search(QString());
  settle(100);

  ASSERT_TRUE(opened_under_picker);
  EXPECT_TRUE(find<QLineEdit>("rate_edit")->text().isEmpty());
  w.add_quick_product();
  EXPECT_TRUE(w.cart().empty());
}

// The waiter adds an item while the order's save or ticket is on its way: the answer does
// not wipe it; the order keeps it on screen with its number, and the next press sends it
// (a ticket only what the kitchen has not had).
TEST_F(RestaurantScreen, AnItemAddedWhileTheOrderIsSentStaysOnScreen) {
  struct Case {
    const char* action;
    const char* path;
    const char* button;
  };
  for (const Case& c : {Case{"save_open", "order/save-open", "Save (Ctrl+S)"},
                        Case{"kot", "order/kot", "KOT (Ctrl+K)"}}) {
    SCOPED_TRACE(c.action);
    if (!window) open();
    auto& w = *window;
    button("Take Away")->click();
    settle();
    product_cards()[0]->click();
    faults({{"delay", {{"path", c.path}, {"seconds", 1.2}, {"count", 1}}}});
    QPushButton* send = button(c.button);
    ASSERT_NE(send, nullptr);
    send->click();
    kova::test::pump(150);
    product_cards()[1]->click();
    settle(1500);

    ASSERT_EQ(w.cart().size(), 2u) << w.status_text().toStdString();
    const long long no = w.order_context().order_no;
    ASSERT_GT(no, 0) << w.status_text().toStdString();
    EXPECT_EQ(server_order(no)["items"].size(), 1u);
    if (std::string(c.action) == "kot") {
      EXPECT_EQ(w.cart().lines()[0].printed_qty.value_or(0), 1);
      EXPECT_FALSE(w.cart().lines()[1].printed_qty.value_or(0) > 0);
    }
    send->click();
    settle();
    EXPECT_EQ(server_order(no)["items"].size(), 2u);
    if (std::string(c.action) == "kot") {
      EXPECT_EQ(server_order(no)["kot_batches"], 2);
    }
    EXPECT_TRUE(w.cart().empty());  // nothing changed since this send: the next order
  }
}

// A table tapped answers late, after the waiter has opened a bill of this till from the
// Offline Pending window: that answer never replaces the bill.
TEST_F(RestaurantScreen, ALateTableAnswerNeverReplacesABillOpenedFromOfflinePending) {
  auto& w = open();
  click_table("T4");
  product_cards()[0]->click();
  button("Save (Ctrl+S)")->click();
  settle();
  ASSERT_GT(table_invoice(4), 0) << toast_text().toStdString();
  const std::string ref = "late-answer-bill";
  const Json bill = {
      {"mode", "dining"},
      {"local_ref", ref},
      {"table_id", 6},
      {"table_name", "T6"},
      {"items", {{{"id", 3}, {"product_id", 3}, {"name", "Tea"}, {"qty", 2}, {"rate", 50}}}}};
  ASSERT_TRUE(w.store()->save_restaurant_order_snapshot(bill, 0, ref, "pending", "pending"));

  faults({{"delay", {{"path", "tables/4/status"}, {"seconds", 1.2}, {"count", 1}}}});
  table_card("T4")->click();
  kova::test::pump(100);
  button("Offline Pending")->click();
  auto* bills = find<QTableWidget>("restaurantOfflineBills");
  ASSERT_TRUE(bills);
  int row = -1;
  for (int r = 0; r < bills->rowCount(); ++r)
    if (bills->item(r, 0)->text() == QString::fromStdString(ref)) row = r;
  ASSERT_GE(row, 0);
  emit bills->cellDoubleClicked(row, 0);
  ASSERT_EQ(w.order_context().local_ref, ref);
  settle(1500);  // T4's answer has come by now

  EXPECT_EQ(w.order_context().local_ref, ref);
  EXPECT_EQ(w.order_context().table_id, 6);
  ASSERT_EQ(w.cart().size(), 1u);
  EXPECT_EQ(w.cart().lines()[0].qty, 2);
  api->cancel({{"order_no", table_invoice(4)}, {"reason", "test"}});
}

// The catalogue sync that ends while the waiter is on a category refills the list: the
// waiter stays on that category and its cards.
TEST_F(RestaurantScreen, ACatalogueSyncKeepsTheCategoryTheWaiterIsOn) {
  auto& w = open();
  auto* categories = find<QListWidget>("restaurantCategories");
  ASSERT_GT(categories->count(), 2);
  categories->setCurrentRow(2);
  settle();
  const long long wanted = categories->item(2)->data(Qt::UserRole).toLongLong();
  ASSERT_EQ(w.category_id(), wanted);

  w.set_status(QString());
  w.sync_catalogue();
  ASSERT_TRUE(wait_until([&] { return !w.status_text().isEmpty() && !w.busy(); }));
  settle(200);

  EXPECT_EQ(w.category_id(), wanted);
  EXPECT_EQ(categories->currentRow(), 2);
  auto* grid = w.findChild<kova::restaurant::ProductCardGrid*>();
  ASSERT_NE(grid, nullptr);
  ASSERT_FALSE(grid->products().empty());
  for (const Json& p : grid->products()) EXPECT_EQ(p["category_id"], wanted);
}
