// The restaurant's product and credit-customer pickers, for real: the demo server, an
// in-test server for odd replies, the catalogue cache when the server is gone, and the
// window opening them from the keyboard.
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "core/offline_controller.h"
#include "core/outbox.h"
#include "restaurant/context_bar.h"
#include "restaurant/customer_picker.h"
#include "restaurant/product_picker.h"
#include "window_fixture.h"
// After the screen's headers: the HTTP library's system headers define short macros.
#include "support/loopback_http.h"

using kova::Json;
using kova::restaurant::CustomerPicker;
using kova::restaurant::ProductPicker;
using kova::test::pump;
using kova::test::wait_until;

namespace {

class RestaurantPickers : public kova::test::RestaurantScreen {
 protected:
  kova::TaskRunner tasks;
  bool idle() { return tasks.live_count() == 0; }
  void settle_tasks(int ms = 0) {
    pump(ms);
    ASSERT_TRUE(wait_until([this] { return idle(); }));
    pump(20);
  }
};

int current_row(QTableWidget* table) { return table->currentRow(); }

}  // namespace

TEST_F(RestaurantPickers, ProductPickerSearchesTwiceForTheTypedLetterAndMovesWithoutWrapping) {
  ProductPicker picker(*api, tasks, cache.get(), nullptr, "P10");
  picker.show();
  pump(30);  // the first turn: searched at once
  settle_tasks(250);
  EXPECT_EQ(picker.searches(), 2);  // and again when the pause ran out
  ASSERT_GE(picker.rows().size(), 2u);
  auto* search = picker.findChild<QLineEdit*>("restaurantProductSearch");
  auto* table = picker.findChild<QTableWidget*>("restaurantProductResults");
  EXPECT_EQ(picker.status_text(), QString("%1 product(s)").arg(picker.rows().size()));
  EXPECT_TRUE(search->hasFocus());
  EXPECT_EQ(table->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(current_row(table), 0);

  const int last = table->rowCount() - 1;
  QTest::keyClick(search, Qt::Key_Up);
  EXPECT_EQ(current_row(table), 0);  // no wrap-around at the top
  for (int i = 0; i <= last + 1; ++i) QTest::keyClick(search, Qt::Key_Down);
  EXPECT_EQ(current_row(table), last);  // stays on the last row
  table->setCurrentIndex(QModelIndex());
  QTest::keyClick(search, Qt::Key_Up);
  EXPECT_EQ(current_row(table), last);  // with no current row, Up selects the last

  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  ASSERT_TRUE(picker.selected().has_value());
  EXPECT_EQ((*picker.selected())["id"], picker.rows().back()["id"]);
  EXPECT_EQ((*picker.selected())["name"], picker.rows().back()["name"]);
}

TEST_F(RestaurantPickers, ProductPickerFallsBackToTheCacheAndOfflineNeedsATerm) {
  // A server that cannot be reached: the cache answers.
  kova::ApiClient gone("http://127.0.0.1:9", 1, 1);
  kova::RestaurantApi gone_api(gone);
  {
    ProductPicker picker(gone_api, tasks, cache.get(), nullptr, "P105");
    picker.show();
    settle_tasks(300);
    ASSERT_FALSE(picker.rows().empty());
    EXPECT_EQ(picker.status_text(), QString::fromUtf8("Offline cache \u2014 %1 product(s)").arg(picker.rows().size()));
    EXPECT_EQ(picker.rows()[0]["code"], "P105");
  }
  // Marked offline with an empty box: nothing listed, Return searches again and picks nothing.
  kova::Outbox outbox(_dir.path().toStdString());
  ASSERT_TRUE(outbox.open());
  kova::OfflineController controller(gone, outbox, "A");
  controller.note_reachable(false);
  ASSERT_TRUE(controller.offline());
  ProductPicker picker(gone_api, tasks, cache.get(), &controller, "");
  picker.show();
  settle_tasks(300);
  EXPECT_TRUE(picker.rows().empty());
  EXPECT_EQ(picker.status_text(), QString::fromUtf8("Offline \u2014 type product name or code"));
  const long long before = picker.searches();
  QTest::keyClick(picker.findChild<QLineEdit*>("restaurantProductSearch"), Qt::Key_Return);
  EXPECT_EQ(picker.searches(), before + 1);
  EXPECT_FALSE(picker.selected().has_value());
  EXPECT_TRUE(picker.isVisible());
  // No cache at all.
  ProductPicker bare(gone_api, tasks, nullptr, &controller, "tea");
  bare.show();
  settle_tasks(300);
  EXPECT_EQ(bare.status_text(), "Offline cache unavailable");
}

TEST_F(RestaurantPickers, ProductPickerLeavesOutUnusableRowsAndShowsServerErrors) {
  kova::test::LoopbackHttp server;
  server.server.Post(".*image-search.*", [](const httplib::Request& req, httplib::Response& res) {
    if (req.body.find("term=broken") != std::string::npos) {
      res.status = 500;
      res.set_content(R"({"ok": false, "error": "Product search is down"})", "application/json");
      return;
    }
    res.set_content(R"({"ok": true, "cards": [{"id": 3, "name": "  "}, {"id": 0, "name": "Nobody"},
                      {"prod_id": 4, "code": "T4", "name": "Green Tea"}]})",
                    "application/json");
  });
  server.start();
  kova::ApiClient scripted(server.url(), 2, 5);
  kova::RestaurantApi scripted_api(scripted);
  ProductPicker picker(scripted_api, tasks, cache.get(), nullptr, "tea");
  picker.show();
  settle_tasks(300);
  ASSERT_EQ(picker.rows().size(), 1u);
  EXPECT_EQ(picker.rows()[0]["id"], 4);
  EXPECT_EQ(picker.status_text(), "3 product(s)");  // counts what the server sent

  auto* search = picker.findChild<QLineEdit*>("restaurantProductSearch");
  search->setText("broken");
  settle_tasks(300);
  EXPECT_TRUE(picker.rows().empty());
  EXPECT_EQ(picker.findChild<QTableWidget*>("restaurantProductResults")->rowCount(), 0);
  EXPECT_EQ(picker.status_text(), "Product search is down");
  EXPECT_TRUE(picker.isVisible());
}

TEST_F(RestaurantPickers, CustomerPickerSendsOneSearchAfterTypingAndDropsASlowOlderAnswer) {
  // Without a cache the server answers every search, so a delay can be put in its way.
  kova::Repository server_only(*client, nullptr);
  const Json everyone = server_only.search_customers("", 0, 50);
  ASSERT_GE(everyone.size(), 2u);
  const std::string wanted = everyone[1]["name"];

  CustomerPicker picker(server_only, tasks, "");
  picker.show();
  pump(30);
  auto* search = picker.findChild<QLineEdit*>("restaurantCustomerSearch");
  ASSERT_TRUE(search->hasFocus());
  QTest::keyClicks(search, QString::fromStdString(wanted.substr(0, 5)));
  settle_tasks(400);
  EXPECT_EQ(picker.searches(), 1);
  ASSERT_FALSE(picker.rows().empty());
  EXPECT_EQ(picker.status_text(), QString("%1 customer(s)").arg(picker.rows().size()));

  // A slow answer to an older search arrives after the newer one and is dropped.
  faults({{"delay", {{"path", "customers/search"}, {"seconds", 1.5}, {"count", 1}}}});
  search->setText("zzzz-nobody");
  picker.search_now();
  pump(100);
  search->setText(QString::fromStdString(wanted));
  picker.search_now();
  settle_tasks(200);
  ASSERT_FALSE(picker.rows().empty());
  EXPECT_EQ(picker.rows()[0]["name"], wanted);

  auto* list = picker.findChild<QListWidget*>("restaurantCustomerList");
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(search, Qt::Key_Up);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(search, Qt::Key_Return);  // Return in the box picks the current (first) one
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  ASSERT_TRUE(picker.selected().has_value());
  EXPECT_EQ((*picker.selected())["name"], wanted);
}

TEST_F(RestaurantPickers, TheWindowOpensTheRealPickersFromTheKeyboard) {
  auto& w = open();
  button("Take Away")->click();
  settle();
  // F2 opens the product picker; typing and Return picks into the entry row.
  QTimer driver;
  int step = 0;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* picker = qobject_cast<ProductPicker*>(QApplication::activeModalWidget());
    if (!picker) return;
    auto* search = picker->findChild<QLineEdit*>("restaurantProductSearch");
    if (step == 0) {
      QTest::keyClicks(search, "P105");
      step = 1;
    } else if (step == 1 && !picker->rows().empty() && picker->rows()[0]["code"] == "P105") {
      QTest::keyClick(search, Qt::Key_Return);
      step = 2;
    }
  });
  driver.start(30);
  QTest::keyClick(&w, Qt::Key_F2);
  driver.stop();
  EXPECT_EQ(step, 2);
  EXPECT_EQ(find<QLineEdit>("product_code")->text(), "P105");
  EXPECT_EQ(w.focusWidget(), find<QLineEdit>("qty_edit"));

  // In credit mode a typed letter opens the customer picker with it; Escape leaves the
  // name field focused and empty.
  button("Credit")->click();
  settle();
  QString seen;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* picker = qobject_cast<CustomerPicker*>(QApplication::activeModalWidget());
    if (!picker) return;
    auto* search = picker->findChild<QLineEdit*>("restaurantCustomerSearch");
    seen = search->text();
    QTest::keyClick(search, Qt::Key_Escape);
  });
  step = 3;
  driver.start(30);
  auto* bar = window->findChild<kova::restaurant::ContextBar*>();
  ASSERT_NE(bar, nullptr);
  QLineEdit* name = bar->name();
  name->setFocus();
  QTest::keyClicks(name, "a");
  ASSERT_TRUE(wait_until([&] { return !seen.isEmpty(); }, 5000));
  pump(50);
  driver.stop();
  EXPECT_EQ(seen, "a");
  EXPECT_TRUE(name->text().isEmpty());
  EXPECT_EQ(w.focusWidget(), name);
  EXPECT_EQ(w.order_context().credit_customer_id, 0);
}
