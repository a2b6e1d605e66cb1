#pragma once
// The sale window with an outbox and an offline controller, against the demo server with
// its fault switches, and a receipt printer listening on 127.0.0.1 that keeps every job.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "api/http_transport.h"
#include "core/cache.h"
#include "core/draft_store.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/repository.h"
#include "support/devserver_process.h"
#include "support/sale_screen_probe.h"
#include "ui/sale/main_window.h"

class QMessageBox;

namespace kova::test {

// Accepts any number of connections; each one's bytes are one job.
class ReceiptPrinter {
 public:
  ReceiptPrinter();
  ~ReceiptPrinter();
  std::string address() const { return "127.0.0.1:" + std::to_string(_port); }
  std::vector<std::string> jobs() const;
  // Waits (running the event loop) until `count` jobs have arrived, at most ~5 s.
  bool wait_jobs(std::size_t count) const;

 private:
  int _fd = -1;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _mutex;
  std::vector<std::string> _jobs;
};

// The demo server with faults on, reached for control on its side port.
class FaultyServer {
 public:
  FaultyServer();
  DevServer& process() { return _server; }
  const std::string& url() const { return _server.url(); }
  Json control(const Json& command);
  Json invoices();

 private:
  Json _send(const std::string& method, const std::string& url, const Json& body);
  DevServer _server;
  HttpTransport _transport;
  int _control_port = 0;
};

class SaleFlowTest : public ::testing::Test {
 public:
  static bool wait_for(const std::function<bool()>& done, int ms = 8000);

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Signs in (read time-out `timeout` seconds), fills the catalogue cache with one sync
  // and opens the window with the controller.
  void open_window(double timeout = 3.0);
  void close_window();
  // Scans each code into the barcode box by keys, as a scanner types it, and waits until
  // every one is on the invoice (looked up on the server, or in the cache when it is away).
  void add_codes(const std::vector<std::string>& codes);
  // End, then the bill's amount and Enter in the checkout dialog.
  void checkout_cash_by_keys();
  static QWidget* modal();
  static QMessageBox* box();
  // Presses the box's Yes or No (or OK) button; false when no message box is open.
  static bool answer(bool yes);
  void settle();
  // Whether the status bar has shown a message containing `part` since the window opened.
  bool saw(const std::string& part) const;
  bool wait_saw(const std::string& part, int ms = 8000) const {
    return wait_for([&] { return saw(part); }, ms);
  }
  std::vector<std::string> messages;

  static std::unique_ptr<FaultyServer> server;
  std::unique_ptr<ReceiptPrinter> printer;
  QTemporaryDir dir;
  QByteArray old_config;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<Cache> cache;
  std::unique_ptr<Repository> repo;
  std::unique_ptr<DraftStore> drafts;
  std::unique_ptr<Outbox> outbox;
  std::unique_ptr<OfflineController> offline;
  std::unique_ptr<MainWindow> window;
  std::vector<std::string> products;
};

}  // namespace kova::test
