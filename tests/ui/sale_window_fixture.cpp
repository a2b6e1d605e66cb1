/*
 * Brings up a real sale window for each test: the suite shares one demo server, while settings,
 * receipts and drafts live in the test's own temporary folder. SetUp redirects the configuration
 * folder and saves a file printer; the test then calls open_window, which signs in, loads the
 * repository and builds the window on it. TearDown goes the other way, window first and client
 * last, so that nothing uses an object already gone.
 */
#include "sale_window_fixture.h"

#include <QElapsedTimer>
#include <QWidget>

#include "core/invoice_document.h"
#include "core/settings.h"
#include "core/task_runner.h"
#include "window_settle.h"

namespace kova::test {

std::unique_ptr<DevServer> SaleWindowTest::server;

void SaleWindowTest::SetUpTestSuite() {
  if (!server) server = std::make_unique<DevServer>();
}

void SaleWindowTest::TearDownTestSuite() { server.reset(); }

void SaleWindowTest::SetUp() {
  old_config = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  // Receipts of the sales these tests save go to a file in the test's folder.
  Settings printing;
  printing["printer_type"] = "file";
  printing["printer_address"] = dir.filePath("receipt.bin").toStdString();
  ASSERT_TRUE(printing.save());
}

void SaleWindowTest::TearDown() {
  // Closing one dialog can uncover another beneath it, so this repeats until none is left.
  while (QWidget* m = modal()) {
    m->close();
    QApplication::processEvents();
  }
  window.reset();
  // Jobs the window left running still use the repository: let them end first.
  TaskRunner::wait_for_orphans(15000);
  repo.reset();
  client.reset();
  qputenv("XDG_CONFIG_HOME", old_config);
}

void SaleWindowTest::open_window(const std::string& url, int width, int height) {
  client = std::make_unique<ApiClient>(url, 2, 10);
  client->login("demo", "demo");
  repo = std::make_unique<Repository>(*client, nullptr);
  repo->bootstrap();
  drafts = std::make_unique<DraftStore>(dir.path().toStdString());
  window = std::make_unique<MainWindow>(*repo, client->session_info(), drafts.get());
  window->resize(width, height);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Lets the window's start-up tasks end, so they cannot disturb the test.
  wait_for([&] { return window->tasks().live_count() == 0; });
}

void SaleWindowTest::add_codes(const std::vector<std::string>& codes) {
  for (const std::string& code : codes) {
    // Looks the product up directly, without going through the barcode box.
    const Json product = repo->scan_barcode(code);
    ASSERT_NE(SaleScreenProbe::document(*window).add_product(product), nullptr) << code;
  }
  SaleScreenProbe::model(*window).refresh();
}

bool SaleWindowTest::wait_for(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 3000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

QWidget* SaleWindowTest::modal() { return QApplication::activeModalWidget(); }

void SaleWindowTest::settle() { settle_window(window.get()); }

}  // namespace kova::test
