// The restaurant's product and credit-customer pickers, for real: the demo server, an
// in-test server for odd replies, the catalogue cache when the server is gone, and the
// window opening them from the keyboard.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/offline_controller.h"
#include "core/outbox.h"
#include "restaurant/context_bar.h"
#include "restaurant/product_search_source.h"
#include "ui/search/customer_picker.h"
#include "ui/search/product_picker.h"
#include "ui/search/search_sources.h"
#include "window_fixture.h"
// After the screen's headers: the HTTP library's system headers define short macros.
#include "support/loopback_http.h"

using kova::CustomerPicker;
using kova::Json;
using kova::PickerScreen;
using kova::ProductPicker;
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

// The pickers as the restaurant screen opens them.
constexpr int PRODUCT_LIMIT = 150;
constexpr int CUSTOMER_LIMIT = 50;

std::unique_ptr<ProductPicker> product_picker(kova::TaskRunner& tasks, kova::RestaurantApi& api,
                                              kova::Cache* cache,
                                              kova::OfflineController* controller,
                                              const QString& search) {
  return std::make_unique<ProductPicker>(
      tasks, kova::restaurant::product_search_source(api, cache, controller, PRODUCT_LIMIT),
      PickerScreen::restaurant, kova::ProductColumns{}, nullptr, search);
}

QString status_of(const kova::SearchDialog& picker) { return picker.status_line()->text(); }

// Saved when KOVA_SCREENSHOT_DIR is set, to be looked at.
void shoot(QWidget& widget, const char* name) {
  const QString out = QString::fromUtf8(qgetenv("KOVA_SCREENSHOT_DIR"));
  if (out.isEmpty()) return;
  QDir().mkpath(out);
  widget.grab().save(out + "/restaurant_" + name + ".png");
}

}  // namespace

TEST_F(RestaurantPickers, ProductPickerSearchesTwiceForTheTypedLetterAndMovesWithoutWrapping) {
  auto made = product_picker(tasks, *api, cache.get(), nullptr, "P10");
  ProductPicker& picker = *made;
  picker.show();
  pump(30);  // the first turn: searched at once
  settle_tasks(250);
  EXPECT_EQ(picker.searches_started(), 2);  // and again when the pause ran out
  ASSERT_GE(picker.results().size(), 2u);
  auto* search = picker.findChild<QLineEdit*>("restaurantProductSearch");
  auto* table = picker.findChild<QTableWidget*>("restaurantProductResults");
  EXPECT_EQ(status_of(picker), QString("%1 product(s)").arg(picker.results().size()));
  EXPECT_TRUE(search->hasFocus());
  EXPECT_EQ(table->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(current_row(table), 0);
  shoot(picker, "product_picker");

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
  ASSERT_TRUE(picker.selected.has_value());
  EXPECT_EQ((*picker.selected)["id"], picker.results().back()["id"]);
  EXPECT_EQ((*picker.selected)["name"], picker.results().back()["name"]);
}

TEST_F(RestaurantPickers, ProductPickerFallsBackToTheCacheAndOfflineNeedsATerm) {
  // A server that cannot be reached: the cache answers.
  kova::ApiClient gone("http://127.0.0.1:9", 1, 1);
  kova::RestaurantApi gone_api(gone);
  {
    auto made = product_picker(tasks, gone_api, cache.get(), nullptr, "P105");
    ProductPicker& picker = *made;
    picker.show();
    settle_tasks(300);
    ASSERT_FALSE(picker.results().empty());
    EXPECT_EQ(status_of(picker),
              QString::fromUtf8("Offline cache \u2014 %1 product(s)").arg(picker.results().size()));
    EXPECT_EQ(picker.results()[0]["code"], "P105");
  }
  // Marked offline with an empty box: nothing listed, Return searches again and picks nothing.
  kova::Outbox outbox(_dir.path().toStdString());
  ASSERT_TRUE(outbox.open());
  kova::OfflineController controller(gone, outbox, "A");
  controller.note_reachable(false);
  ASSERT_TRUE(controller.offline());
  auto made = product_picker(tasks, gone_api, cache.get(), &controller, "");
  ProductPicker& picker = *made;
  picker.show();
  settle_tasks(300);
  EXPECT_TRUE(picker.results().empty());
  EXPECT_EQ(status_of(picker), QString::fromUtf8("Offline \u2014 type product name or code"));
  const long long before = picker.searches_started();
  QTest::keyClick(picker.findChild<QLineEdit*>("restaurantProductSearch"), Qt::Key_Return);
  EXPECT_EQ(picker.searches_started(), before + 1);
  EXPECT_FALSE(picker.selected.has_value());
  EXPECT_TRUE(picker.isVisible());
  // No cache at all.
  auto bare_made = product_picker(tasks, gone_api, nullptr, &controller, "tea");
  ProductPicker& bare = *bare_made;
  bare.show();
  settle_tasks(300);
  EXPECT_EQ(status_of(bare), "Offline cache unavailable");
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
  auto made = product_picker(tasks, scripted_api, cache.get(), nullptr, "tea");
  ProductPicker& picker = *made;
  picker.show();
  settle_tasks(300);
  ASSERT_EQ(picker.results().size(), 1u);
  EXPECT_EQ(picker.results()[0]["id"], 4);
  EXPECT_EQ(status_of(picker), "3 product(s)");  // counts what the server sent

  auto* search = picker.findChild<QLineEdit*>("restaurantProductSearch");
  search->setText("broken");
  settle_tasks(300);
  EXPECT_TRUE(picker.results().empty());
  EXPECT_EQ(picker.findChild<QTableWidget*>("restaurantProductResults")->rowCount(), 0);
  EXPECT_EQ(status_of(picker), "Product search is down");
  EXPECT_TRUE(picker.isVisible());
}

TEST_F(RestaurantPickers, CustomerPickerSendsOneSearchAfterTypingAndDropsASlowOlderAnswer) {
  // Without a cache the server answers every search, so a delay can be put in its way.
  kova::Repository server_only(*client, nullptr);
  const Json everyone = server_only.search_customers("", 0, 50);
  ASSERT_GE(everyone.size(), 2u);
  const std::string wanted = everyone[1]["name"];

  CustomerPicker picker(tasks, kova::customer_search(server_only, 0, CUSTOMER_LIMIT),
                        PickerScreen::restaurant, nullptr, "");
  picker.show();
  pump(30);
  auto* search = picker.findChild<QLineEdit*>("restaurantCustomerSearch");
  ASSERT_TRUE(search->hasFocus());
  QTest::keyClicks(search, QString::fromStdString(wanted.substr(0, 5)));
  settle_tasks(400);
  EXPECT_EQ(picker.searches_started(), 1);
  ASSERT_FALSE(picker.results().empty());
  EXPECT_EQ(status_of(picker), QString("%1 customer(s)").arg(picker.results().size()));

  // A slow answer to an older search arrives after the newer one and is dropped.
  faults({{"delay", {{"path", "customers/search"}, {"seconds", 1.5}, {"count", 1}}}});
  search->setText("zzzz-nobody");
  picker.refresh();
  pump(100);
  search->setText(QString::fromStdString(wanted));
  picker.refresh();
  settle_tasks(200);
  ASSERT_FALSE(picker.results().empty());
  EXPECT_EQ(picker.results()[0]["name"], wanted);

  auto* list = picker.findChild<QTableWidget*>("restaurantCustomerList");
  EXPECT_EQ(list->currentRow(), 0);
  search->setText(QString::fromStdString(wanted.substr(0, 3)));
  settle_tasks(300);
  QTest::keyClick(search, Qt::Key_Down);
  shoot(picker, "customer_picker");
  search->setText(QString::fromStdString(wanted));
  settle_tasks(300);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(search, Qt::Key_Up);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(search, Qt::Key_Return);  // Return in the box picks the current (first) one
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  ASSERT_TRUE(picker.selected.has_value());
  EXPECT_EQ((*picker.selected)["name"], wanted);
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
    } else if (step == 1 && !picker->results().empty() && picker->results()[0]["code"] == "P105") {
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
