#pragma once
// The restaurant screen, for real, against the demo server: a signed-in client, a cache
// in a temporary folder filled by one catalogue sync, and the window shown offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "api/api_client.h"
#include "api/http_transport.h"
#include "api/restaurant_api.h"
#include "core/cache.h"
#include "core/repository.h"
#include "core/sync_engine.h"
#include "core/task_runner.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"
#include "support/devserver_process.h"
#include "ui/theme.h"

namespace kova::test {

template <class Pred>
bool wait_until(Pred pred, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(5);
  }
  return true;
}

inline void pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(5);
  }
}

class RestaurantScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    theme::apply(*qApp);
    DevServerOptions options;
    options.enable_faults = true;
    _server = new DevServer(options);
  }
  static void TearDownTestSuite() {
    delete _server;
    _server = nullptr;
  }

  void SetUp() override {
    _old_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", _dir.path().toUtf8());
    faults({{"clear", true}});
    client = std::make_unique<ApiClient>(_server->url(), 2, 10);
    client->login("demo", "demo", 0, 0, false);
    cache = std::make_unique<Cache>(_dir.path().toStdString());
    ASSERT_TRUE(cache->open("1:1"));
    SyncEngine(*client, *cache).run(true);
    repository = std::make_unique<Repository>(*client, cache.get());
    repository->bootstrap();
    api = std::make_unique<RestaurantApi>(*client);
  }

  void TearDown() override {
    window.reset();
    // Jobs the window left running still use the repository: let them end first.
    kova::TaskRunner::wait_for_orphans(15000);
    repository.reset();
    if (cache) cache->close();
    qputenv("XDG_CONFIG_HOME", _old_config);
  }

  // Opens the window and lets its first loads (cards, tables, catalogue sync) finish.
  restaurant::RestaurantWindow& open(QSize size = {1366, 768}) {
    window = std::make_unique<restaurant::RestaurantWindow>(*repository, Json::object(), nullptr);
    window->override_screen_area(size);
    window->resize(size.width(), size.height() - 32);
    window->show();
    settle(900);
    return *window;
  }

  // Lets timers fire for `ms`, then waits until no server call is out.
  void settle(int ms = 50) {
    pump(ms);
    EXPECT_TRUE(wait_until([this] { return !window->busy(); }));
    pump(30);  // an answer may have started the next call
    EXPECT_TRUE(wait_until([this] { return !window->busy(); }));
  }

  // The last toast's message (the status line moves on to the next order's mode).
  QString toast_text() {
    auto* toast = window->findChild<QLabel*>("restaurantToast");
    return toast ? toast->text() : QString();
  }

  template <class W>
  W* find(const char* name) {
    W* w = window->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPushButton* button(const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }
  // The first table card whose text is `name`.
  QPushButton* table_card(const QString& name) {
    for (QPushButton* b : window->findChildren<QPushButton*>("restaurantTableCard"))
      if (b->text() == name && !b->isHidden()) return b;
    return nullptr;
  }
  std::vector<QPushButton*> product_cards() {
    std::vector<QPushButton*> shown;
    for (QPushButton* b : window->findChildren<QPushButton*>("restaurantProductCard"))
      if (!b->isHidden()) shown.push_back(b);
    return shown;
  }
  void click_table(const QString& name) {
    QPushButton* card = table_card(name);
    ASSERT_NE(card, nullptr) << name.toStdString();
    card->click();
    settle();
  }

  // Every restaurant order the server holds, with its kitchen batches and settlement.
  static Json server_orders() {
    HttpTransport transport;
    HttpRequest request;
    request.method = "GET";
    request.url = _server->url() + "/__control__/orders/";
    const auto reply = transport.send(request);
    EXPECT_EQ(reply.status, 200);
    return Json::parse(reply.body)["data"]["orders"];
  }
  Json server_order(long long no) {
    for (const Json& o : server_orders())
      if (o["header"]["order_no"] == no) return o;
    return Json();
  }
  long long table_invoice(int table) {
    return api->table_status(table)["invoice"].get<long long>();
  }

  // The demo server's side port, which answers while its listener is down; ask it first.
  // Brings the listener back through the side port.
  static void bring_back(int control_port) {
    kova::HttpTransport transport;
    kova::HttpRequest request;
    request.method = "POST";
    request.url = "http://127.0.0.1:" + std::to_string(control_port) + "/__control__/";
    request.has_body = true;
    request.body = Json{{"down", false}}.dump();
    request.content_type = "application/json";
    ASSERT_EQ(transport.send(request).status, 200);
  }
  static int control_port() {
    kova::HttpTransport transport;
    kova::HttpRequest request;
    request.url = _server->url() + "/__control__/";
    return Json::parse(transport.send(request).body)["data"]["control_port"].get<int>();
  }
  static void faults(const Json& command) {
    HttpTransport transport;
    HttpRequest request;
    request.method = "POST";
    request.url = _server->url() + "/__control__/";
    request.has_body = true;
    request.body = command.dump();
    request.content_type = "application/json";
    ASSERT_EQ(transport.send(request).status, 200);
  }

  static DevServer* _server;
  QTemporaryDir _dir;
  QByteArray _old_config;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<Cache> cache;
  std::unique_ptr<Repository> repository;
  std::unique_ptr<RestaurantApi> api;
  std::unique_ptr<restaurant::RestaurantWindow> window;
};

}  // namespace kova::test
