// The restaurant screen against the demo server: each mode's requirements, adding items,
// totals, and an order's life on a table.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "restaurant/product_card_grid.h"
#include "restaurant/totals_box.h"
#include "window_fixture.h"

using kova::Json;
using kova::test::RestaurantScreen;

// Drives the restaurant screen through its buttons, fields and key presses, then checks what it
// shows against what the demo server holds. A typical test opens the window, picks a mode or
// table, fills the cart, presses save, lets settle() run, reads the order number from the toast
// and asks the server for that order. Pickers and questions are answered by lambdas set in
// w.prompts(). Faults that delay one request let a newer answer overtake an older one. The
// fixture's static server pointer is defined here, once for the whole test program.
kova::test::DevServer* RestaurantScreen::_server = nullptr;

namespace {

// The order number in "Order #57 saved successfully.", 0 when the text is another.
long long saved_order_no(const QString& status) {
  // Both ends must match, so a refusal or failure text gives 0, which the callers' check for a
  // number above 0 then rejects.
  if (!status.startsWith("Order #") || !status.endsWith(" saved successfully.")) return 0;
  // "Order #" is seven characters long, so the digits start at index 7 and run to the next space:
  // in "Order #57 saved successfully." that space is at 9, and mid(7, 2) gives 57.
  return status.mid(7, status.indexOf(' ', 7) - 7).toLongLong();
}

}  // namespace

TEST_F(RestaurantScreen, DiningNeedsAnItemAndATableBeforeSaving) {
  auto& w = open();
  QPushButton* save = button("Save (Ctrl+S)");
  // Neither an item nor a table is there yet; the refusal names the item, so that check comes
  // first.
  save->click();
  EXPECT_EQ(w.status_text(), "Please add at least one item.");

  ASSERT_FALSE(product_cards().empty());
  // Without a table the refusal comes at the tap itself, not at the save, and nothing enters the
  // cart.
  product_cards()[0]->click();
  EXPECT_TRUE(w.cart().empty());
  EXPECT_EQ(w.status_text(), "Please select table first.");

  click_table("T2");
  EXPECT_EQ(w.status_text(), "T2 selected");
  // No table man chosen: the first entry goes with the order.
  const Json unchosen = w.build_order_payload("save_open");
  EXPECT_EQ(unchosen["waiter_t_id"], 0);
  EXPECT_EQ(unchosen["waiter_name"], "Select table man");
  product_cards()[0]->click();
  // A second tap on the same card raises the quantity of the existing line instead of adding
  // another.
  product_cards()[0]->click();
  ASSERT_EQ(w.cart().size(), 1u);
  EXPECT_EQ(w.cart().lines()[0].qty, 2);
  save->click();
  settle();
  // The number is taken from the toast because a successful save empties the cart and resets the
  // order context, as checked below.
  const long long no = saved_order_no(toast_text());
  ASSERT_GT(no, 0) << toast_text().toStdString();
  EXPECT_EQ(api->table_status(2)["invoice"], no);
  EXPECT_TRUE(w.cart().empty());
  EXPECT_EQ(w.order_context().table_id, 0);
  QPushButton* t2 = table_card("T2");
  ASSERT_NE(t2, nullptr);
  EXPECT_TRUE(t2->property("occupied").toBool());
  EXPECT_EQ(t2->toolTip(), QString("Order #%1").arg(no));
}

// Walks through the refusals one field at a time, then checks on the server that the address and
// the rider arrived with the order.
TEST_F(RestaurantScreen, DeliveryNeedsNamePhoneAndAddressAndCarriesTheRider) {
  auto& w = open();
  button("Delivery")->click();
  settle();
  EXPECT_TRUE(find<QWidget>("restaurantModeContextBar")->isVisible());
  product_cards()[0]->click();
  ASSERT_EQ(w.cart().size(), 1u);

  auto* bar = find<QWidget>("restaurantModeContextBar");
  auto edits = bar->findChildren<QLineEdit*>();
  QLineEdit *customer = nullptr, *phone = nullptr, *address = nullptr;
  for (QLineEdit* e : edits) {
    if (e->placeholderText() == "Customer name") customer = e;
    if (e->placeholderText() == "Phone") phone = e;
    if (e->placeholderText() == "Delivery address") address = e;
  }
  ASSERT_TRUE(customer && phone && address);
  QPushButton* save = button("Save (Ctrl+S)");
  // Each row holds a field, the text to put in it and the refusal expected while it is still
  // empty. The rows must stand in the order in which the screen checks the fields, since each pass
  // fills just one.
  const struct {
    QLineEdit* fill;
    const char* text;
    const char* refusal;
  } steps[] = {{customer, "Ali Raza", "Please enter the customer name for delivery."},
               {phone, "0300-1234567", "Please enter the customer phone for delivery."},
               {address, "House 4, Street 9", "Please enter the delivery address."}};
  for (const auto& step : steps) {
    save->click();
    EXPECT_EQ(w.status_text(), step.refusal);
    // The refusal moves the focus to the field at fault. When no window of the application has the
    // focus, as can happen on a test machine, that can't be observed and the check passes.
    EXPECT_TRUE(step.fill->hasFocus() || !QApplication::focusWindow());
    step.fill->setText(step.text);
  }
  auto* rider = find<QComboBox>("restaurantContextPicker");
  ASSERT_GT(rider->count(), 1);
  rider->setCurrentIndex(1);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it by hand.
  emit rider->activated(1);
  save->click();
  settle();
  const long long no = saved_order_no(toast_text());
  ASSERT_GT(no, 0) << toast_text().toStdString();
  const Json header = api->get_order(no)["header"];
  EXPECT_EQ(header["order_type"], "DELIVERY");
  EXPECT_EQ(header["customer_address"], "House 4, Street 9");
  EXPECT_EQ(header["delivery_person_t_id"], rider->itemData(1).toLongLong());
  EXPECT_TRUE(customer->text().isEmpty());
}

TEST_F(RestaurantScreen, CreditNeedsAPickedCustomerFoodAppAndTakeAwayOnlyAnItem) {
  auto& w = open();
  std::vector<QString> searches;
  // The picker lambda captures this by reference, so changing it changes the next pick. Empty
  // stands for a picker closed without a choice.
  std::optional<Json> answer;
  w.prompts().pick_customer = [&](const QString& search) {
    searches.push_back(search);
    return answer;
  };
  button("Credit")->click();
  settle();
  product_cards()[0]->click();
  QPushButton* save = button("Save (Ctrl+S)");
  save->click();
  EXPECT_EQ(w.status_text(), "Please select credit customer.");
  // Saving without a customer opens the picker by itself, which counts as the first search.
  ASSERT_EQ(searches.size(), 1u);

  auto* bar = find<QWidget>("restaurantModeContextBar");
  QLineEdit* customer = nullptr;
  for (QLineEdit* e : bar->findChildren<QLineEdit*>())
    if (e->placeholderText() == "Search credit customer...") customer = e;
  ASSERT_NE(customer, nullptr);
  QTest::keyClicks(customer, "k");
  kova::test::pump(30);
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches.back(), "k");
  // The picker was closed without a choice, so the typed letter does not stay behind looking like
  // a customer.
  EXPECT_TRUE(customer->text().isEmpty());

  // An id of 0 is refused even though the pick carries a name.
  answer = Json{{"t_id", 0}, {"name", "Nobody"}};
  save->click();
  EXPECT_EQ(w.status_text(), "Invalid customer selected.");
  answer =
      Json{{"t_id", 5}, {"name", "Hotel Account"}, {"mobile", "0301"}, {"address", "Mall Road"}};
  save->click();
  // This press only takes over the picked customer; the order is saved by the next one.
  EXPECT_EQ(w.status_text(), "Credit customer selected: Hotel Account");
  save->click();
  settle();
  long long no = saved_order_no(toast_text());
  ASSERT_GT(no, 0) << toast_text().toStdString();
  EXPECT_EQ(api->get_order(no)["header"]["credit_customer_id"], 5);

  button("Food App")->click();
  settle();
  auto* app = find<QComboBox>("restaurantContextPicker");
  ASSERT_GT(app->count(), 1);
  app->setCurrentIndex(1);
  emit app->activated(1);
  find<QLineEdit>("restaurantAppOrderNo")->setText("FP-7781");
  // setText does not emit textEdited, which Qt keeps for edits by the user, so it is emitted here
  // as well.
  emit find<QLineEdit>("restaurantAppOrderNo")->textEdited("FP-7781");
  product_cards()[1]->click();
  save->click();
  settle();
  no = saved_order_no(toast_text());
  ASSERT_GT(no, 0) << toast_text().toStdString();
  const Json header = api->get_order(no)["header"];
  EXPECT_EQ(header["food_app_id"], app->itemData(1).toLongLong());
  EXPECT_EQ(header["food_app_order_no"], "FP-7781");

  button("Take Away")->click();
  settle();
  save->click();
  EXPECT_EQ(w.status_text(), "Please add at least one item.");
  product_cards()[2]->click();
  save->click();
  settle();
  EXPECT_GT(saved_order_no(toast_text()), 0) << toast_text().toStdString();
}

// Return in the code field only prepares the entry row; Return in the quantity field puts the
// product into the cart. The picker fills the same row, and its rate can still be changed before
// the add.
TEST_F(RestaurantScreen, ItemsComeInByCardByCodeAndByThePicker) {
  auto& w = open();
  button("Take Away")->click();
  settle();
  product_cards()[0]->click();
  product_cards()[0]->click();
  ASSERT_EQ(w.cart().size(), 1u);
  EXPECT_EQ(w.cart().lines()[0].qty, 2);

  auto* code = find<QLineEdit>("product_code");
  auto* rate = find<QLineEdit>("rate_edit");
  auto* qty = find<QLineEdit>("qty_edit");
  code->setText("P105");
  QTest::keyClick(code, Qt::Key_Return);
  settle();
  EXPECT_EQ(w.status_text(), "Product ready");
  EXPECT_FALSE(rate->text().isEmpty());
  qty->setText("3");
  QTest::keyClick(qty, Qt::Key_Return);
  ASSERT_EQ(w.cart().size(), 2u);
  EXPECT_EQ(w.cart().lines()[1].id, 5);
  EXPECT_EQ(w.cart().lines()[1].qty, 3);
  EXPECT_TRUE(code->text().isEmpty());

  code->setText("P10");
  QTest::keyClick(code, Qt::Key_Return);
  settle();
  EXPECT_EQ(w.status_text(), "Product ready");  // no exact match: the first result is taken

  QString searched;
  w.prompts().pick_product = [&](const QString& text) -> std::optional<Json> {
    searched = text;
    return Json{{"id", 7}, {"name", "Chicken Karahi"}, {"rate", 55}};
  };
  auto* name = find<QLineEdit>("product_search");
  name->clear();
  QTest::keyClicks(name, "k");
  kova::test::pump(30);
  EXPECT_EQ(searched, "k");
  EXPECT_EQ(name->text(), "Chicken Karahi");
  EXPECT_EQ(rate->text(), "55.00");
  // Typed over the picked rate of 55; the cart line must take the 90.
  rate->setText("90");
  QTest::keyClick(qty, Qt::Key_Return);
  ASSERT_EQ(w.cart().size(), 3u);
  EXPECT_EQ(w.cart().lines()[2].rate, 90);

  qty->setText("0");
  QTest::keyClick(qty, Qt::Key_Return);
  // The add before this emptied the entry row, so the status names the missing product and not the
  // zero quantity.
  EXPECT_EQ(w.status_text(), "Select product first");
}

TEST_F(RestaurantScreen, TotalsFollowDiscountAndServiceTypedAsAmountOrPercent) {
  auto& w = open();
  click_table("T3");
  auto* code = find<QLineEdit>("product_code");
  code->setText("P105");
  QTest::keyClick(code, Qt::Key_Return);
  settle();
  // A rate of 1000 with a quantity of 1 gives a subtotal of 1000, on which the sums below rest.
  find<QLineEdit>("rate_edit")->setText("1000");
  QTest::keyClick(find<QLineEdit>("qty_edit"), Qt::Key_Return);
  ASSERT_EQ(w.cart().size(), 1u);

  auto* totals = find<kova::restaurant::TotalsBox>("restaurantTotals");
  auto* net = find<QLabel>("restaurantNetTotal");
  auto* pay = find<QLineEdit>("payment_amount");
  EXPECT_EQ(totals->service_percent()->text(), "10");  // the tenant's service charge
  EXPECT_EQ(totals->tax_percent()->text(), "16");      // cash tax of the tenant

  // Types as a user would, key by key, because setText would not emit textEdited. The old text is
  // selected and deleted first, so the new figure replaces it.
  auto type = [](QLineEdit* box, const char* text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
  };
  type(totals->discount_amount(), "150");
  // 150 of 1000 is 15 percent; the box that was not typed in follows the one that was.
  EXPECT_EQ(totals->discount_percent()->text(), "15");
  EXPECT_EQ(net->text(), "1,084.60");  // (850 + 85) * 1.16
  // Tax is taken on the discounted amount plus service: 16 percent of 850 + 85 = 935 is 149.60.
  EXPECT_EQ(totals->tax_amount()->text(), "149.60");
  EXPECT_EQ(pay->text(), "1084.60");

  type(totals->discount_percent(), "20");
  EXPECT_EQ(totals->discount_amount()->text(), "200");
  EXPECT_EQ(net->text(), "1,020.80");  // (800 + 80) * 1.16

  type(totals->service_amount(), "50");
  // The percentage is reckoned on the amount after discount: 50 of 800 is 6.25, where 50 of the
  // full 1000 would be 5.
  EXPECT_EQ(totals->service_percent()->text(), "6.25");
  // (800 + 50) * 1.16
  EXPECT_EQ(net->text(), "986");

  const Json t = w.build_order_payload("save_open")["totals"];
  EXPECT_EQ(t["discount"], 200);
  EXPECT_EQ(t["discount_percent"], 20);
  // In the payload service_charges is the percentage, while service_amount is the money.
  EXPECT_EQ(t["service_charges"], 6.25);
  EXPECT_EQ(t["service_amount"], 50);
  EXPECT_EQ(t["tax_amount"], 136);
  EXPECT_EQ(t["grand_total"], 986);

  // Adding a line keeps the service amount typed and the discount percent typed.
  QPushButton* plus = window->findChild<QPushButton*>("restaurantQtyPlus");
  ASSERT_NE(plus, nullptr);
  plus->click();
  // The quantity is now 2 and the subtotal 2000, so the typed 20 percent gives 400. The service
  // typed as money stays at 50.
  EXPECT_EQ(totals->discount_amount()->text(), "400");
  EXPECT_EQ(totals->service_amount()->text(), "50");
}

TEST_F(RestaurantScreen, AnOrderOnATableIsReloadedShiftedAndCancelled) {
  auto& w = open();
  click_table("T4");
  product_cards()[0]->click();
  product_cards()[1]->click();
  button("Save (Ctrl+S)")->click();
  settle();
  const long long no = saved_order_no(toast_text());
  ASSERT_GT(no, 0) << toast_text().toStdString();

  click_table("T4");
  EXPECT_EQ(w.status_text(), QString("Order #%1 loaded").arg(no));
  EXPECT_EQ(w.order_context().order_no, no);
  EXPECT_EQ(w.order_context().table_id, 4);
  EXPECT_EQ(w.cart().size(), 2u);

  // Loading by number from the order-number field gives the same order.
  w.clear_order_context();
  auto* number = find<QLineEdit>("order_no_edit");
  number->setText(QString::number(no));
  QTest::keyClick(number, Qt::Key_Return);
  settle();
  EXPECT_EQ(w.status_text(), QString("Order #%1 loaded").arg(no));
  EXPECT_EQ(w.cart().size(), 2u);

  QStringList offered;
  QString confirmed;
  w.prompts().choose = [&](const QString&, const QString&,
                           const QStringList& items) -> std::optional<int> {
    offered = items;
    // The entries join the table's name and its number. indexOf gives -1 when T5 is not offered,
    // and the empty answer then leaves the chooser without a choice.
    const int i = items.indexOf("T5  [#5]");
    return i >= 0 ? std::optional<int>(i) : std::nullopt;
  };
  w.prompts().confirm = [&](const QString& title, const QString& text) {
    confirmed = title + "|" + text;
    return true;
  };
  button("Shift Table")->click();
  settle();
  // The table the order already stands on is not offered as a target.
  EXPECT_FALSE(offered.contains("T4  [#4]"));
  EXPECT_TRUE(confirmed.startsWith(
      QString("Confirm Shift Table|Shift Order #%1 from\n\nT4\n\nto\n\nT5?").arg(no)));
  EXPECT_EQ(w.status_text(), QString("Order #%1 shifted to T5.").arg(no));
  EXPECT_EQ(api->table_status(5)["invoice"], no);
  // A shift must also free the old table, or T4 would go on showing an order that has left it.
  EXPECT_EQ(api->table_status(4)["invoice"], 0);
  EXPECT_EQ(w.order_context().table_id, 5);
  ASSERT_NE(table_card("T5"), nullptr);
  EXPECT_TRUE(table_card("T5")->property("selected").toBool());

  w.prompts().ask_text = [](const QString&, const QString&) {
    return std::optional<QString>("  guests left ");
  };
  button("Cancel Order")->click();
  settle();
  EXPECT_EQ(w.status_text(), QString("Order #%1 cancelled successfully.").arg(no));
  const Json order = api->get_order(no)["header"];
  EXPECT_EQ(order["status"], "cancelled");
  // The spaces typed around the reason are trimmed before it is stored.
  EXPECT_EQ(order["cancel_reason"], "guests left");
  EXPECT_EQ(api->table_status(5)["invoice"], 0);
  EXPECT_TRUE(w.cart().empty());
  // The till's own store keeps a copy of the order, which must follow the cancellation too.
  const auto snapshot = window->store()->restaurant_order_by_no(no);
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ((*snapshot)["status"], "cancelled");
  ASSERT_NE(table_card("T5"), nullptr);
  EXPECT_FALSE(table_card("T5")->property("occupied").toBool());

  // Nothing to shift or cancel now, and a busy floor has no free target.
  button("Cancel Order")->click();
  EXPECT_EQ(w.status_text(), "Please load or save an order before cancelling.");
}

TEST_F(RestaurantScreen, ANewerAnswerWinsOverAnOlderSlowOne) {
  auto& w = open();
  auto* categories = find<QListWidget>("restaurantCategories");
  ASSERT_GT(categories->count(), 2);
  // Only the first matching request is slowed. The short pump after the first choice lets that
  // request leave and take the delay, so the second category's answer overtakes it.
  faults({{"delay", {{"path", "image-search"}, {"seconds", 2}, {"count", 1}}}});
  categories->setCurrentRow(1);
  kova::test::pump(100);
  categories->setCurrentRow(2);
  settle();
  const long long wanted = categories->item(2)->data(Qt::UserRole).toLongLong();
  auto* grid = window->findChild<kova::restaurant::ProductCardGrid*>();
  ASSERT_NE(grid, nullptr);
  ASSERT_FALSE(grid->products().empty());
  for (const Json& p : grid->products()) EXPECT_EQ(p["category_id"], wanted);
  EXPECT_EQ(w.category_id(), wanted);

  const Json item = {{"product_id", 1}, {"qty", 1}, {"rate", 10}};
  // Saved straight through the API, so the screen has no part in creating the two orders.
  const long long takeaway = api->save_open({{"mode", "takeaway"}, {"items", {item}}})["order_no"];
  const long long delivery = api->save_open(
      {{"mode", "delivery"}, {"customer_name", "Slow Test"}, {"items", {item}}})["order_no"];
  faults({{"delay", {{"path", "orders/pending"}, {"seconds", 2}, {"count", 1}}}});
  button("Take Away")->click();
  kova::test::pump(100);
  button("Delivery")->click();
  settle();
  ASSERT_FALSE(w.pending_orders().empty());
  bool seen = false;
  for (const Json& row : w.pending_orders()) {
    // The takeaway order would show up here if the slow answer for the mode left behind had
    // replaced the delivery list.
    EXPECT_NE(row["order_no"], takeaway);
    seen = seen || row["order_no"] == delivery;
  }
  // Without this, a list holding neither order would pass.
  EXPECT_TRUE(seen);
}

// The waiter taps a busy table, changes their mind and starts an order on a free one
// before the first table's answer is back: that late answer never replaces the new order.
TEST_F(RestaurantScreen, ALateTableAnswerNeverReplacesTheTableOpenedSince) {
  auto& w = open();
  click_table("T4");
  product_cards()[0]->click();
  button("Save (Ctrl+S)")->click();
  settle();
  ASSERT_GT(saved_order_no(toast_text()), 0) << toast_text().toStdString();

  faults({{"delay", {{"path", "tables/4/status"}, {"seconds", 1.5}, {"count", 1}}}});
  table_card("T4")->click();
  kova::test::pump(100);
  table_card("T6")->click();
  // The cards must not be tapped before T6 is open, since items need a table.
  ASSERT_TRUE(kova::test::wait_until([&] { return w.order_context().table_id == 6; }));
  product_cards()[1]->click();
  product_cards()[1]->click();
  settle(1800);  // T4's answer has come by now

  EXPECT_EQ(w.order_context().table_id, 6);
  // 0 means the order on T6 has not been saved; T4's late answer would have brought its number.
  EXPECT_EQ(w.order_context().order_no, 0);
  ASSERT_EQ(w.cart().lines().size(), 1u);
  // Two taps on one card make a quantity of 2, whereas the order saved on T4 had a single tap on
  // another card, so the two carts can't be confused.
  EXPECT_EQ(w.cart().lines()[0].qty, 2);
}
