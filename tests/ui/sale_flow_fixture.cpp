/*
 * Runs the sale window against a demo server and a receipt printer that both live inside the test
 * process. SetUp() clears the server's faults and saves settings that point at the printer;
 * open_window() then builds client, cache, repository, outbox and window on top of each other.
 * Tests type into the window and wait with wait_for(), which keeps the event loop turning.
 * close_window() takes the layers down again but keeps the cache and the draft store, so a test
 * can reopen the window as after a restart.
 */
#include "sale_flow_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <stdexcept>

#include "core/settings.h"
#include "core/sync_engine.h"
#include "ui/sale/checkout_dialog.h"
#include "ui/sale/entry_bar.h"
#include "window_settle.h"

namespace kova::test {

// The address is zeroed, so the port is 0 and the system picks a free one; getsockname() then
// tells which. The thread starts last, when the socket is already listening.
ReceiptPrinter::ReceiptPrinter() {
  _fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(_fd, 16);
  // Must hold the size of the buffer before the call, which overwrites it with the size of the
  // address.
  socklen_t len = sizeof addr;
  ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  _port = ntohs(addr.sin_port);
  // Takes one connection at a time and reads until the sender closes it, so one connection makes
  // one job however many pieces it arrives in. A failing accept() ends the thread.
  _thread = std::thread([this] {
    for (;;) {
      const int c = ::accept(_fd, nullptr, nullptr);
      if (c < 0) return;
      std::string data;
      char buf[65536];
      ssize_t n;
      while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) data.append(buf, static_cast<std::size_t>(n));
      ::close(c);
      // The lock is taken once the job is complete, so a reader sees whole jobs and isn't held up
      // by a slow sender.
      std::lock_guard<std::mutex> lock(_mutex);
      _jobs.push_back(std::move(data));
    }
  });
}

// Shutting the socket down wakes the thread out of its blocking accept(). Closing alone need not
// do that on Linux, and join() would then wait forever.
ReceiptPrinter::~ReceiptPrinter() {
  ::shutdown(_fd, SHUT_RDWR);
  ::close(_fd);
  _thread.join();
}

// Returns a copy made under the lock, because the thread may add a job while the caller is
// looking.
std::vector<std::string> ReceiptPrinter::jobs() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _jobs;
}

// Waits by running the event loop, so window work that leads to the printing can go on meanwhile.
// Gives up after 5 seconds.
bool ReceiptPrinter::wait_jobs(std::size_t count) const {
  return SaleFlowTest::wait_for([&] { return jobs().size() >= count; }, 5000);
}

// The control port is known just to the running server, so it is asked for once at the normal
// address. A missing port counts as 0 and stops the test here.
FaultyServer::FaultyServer()
    : _server([] {
        DevServerOptions o;
        o.seed_products = 40;
        o.seed_customers = 5;
        o.enable_faults = true;
        return o;
      }()) {
  const Json state = _send("GET", url() + "/__control__/", nullptr);
  _control_port = state.value("control_port", 0);
  if (_control_port <= 0) throw std::runtime_error("the demo server named no control port");
}

// A null body sends a request without one. The result is the content of "data" if the reply has
// that wrapper, else the whole reply.
Json FaultyServer::_send(const std::string& method, const std::string& full_url, const Json& body) {
  HttpRequest r;
  r.method = method;
  r.url = full_url;
  r.server_url = full_url;
  r.connect_timeout = 5;
  r.request_timeout = 30;
  r.headers = {{"Accept", "application/json"}};
  if (!body.is_null()) {
    r.has_body = true;
    r.body = body.dump();
    r.content_type = "application/json";
  }
  const HttpReply reply = _transport.send(r);
  // Parsing without exceptions lets an error page that isn't JSON end in the message below, which
  // names the address and the status.
  Json j = Json::parse(reply.body, nullptr, false);
  if (reply.status != 200 || j.is_discarded())
    throw std::runtime_error("control " + full_url + " answered " + std::to_string(reply.status));
  if (j.is_object() && j.contains("data")) j = j["data"];
  return j;
}

Json FaultyServer::control(const Json& command) {
  return _send("POST", "http://127.0.0.1:" + std::to_string(_control_port) + "/__control__/",
               command);
}

// Peels off "invoices" and then "results" where they are present, so callers can use size() on the
// list itself.
Json FaultyServer::invoices() {
  Json j =
      _send("GET", "http://127.0.0.1:" + std::to_string(_control_port) + "/__control__/invoices/",
            nullptr);
  if (j.is_object() && j.contains("invoices")) j = j["invoices"];
  if (j.is_object() && j.contains("results")) j = j["results"];
  return j;
}

std::unique_ptr<FaultyServer> SaleFlowTest::server;

void SaleFlowTest::SetUpTestSuite() {
  if (!server) server = std::make_unique<FaultyServer>();
}

void SaleFlowTest::TearDownTestSuite() { server.reset(); }

// Clears what an earlier test may have left in the shared server. The configuration directory is
// redirected before the settings are saved, so they land in the temporary directory, and the
// printer is created first because they need its address.
void SaleFlowTest::SetUp() {
  server->control({{"clear", true}});
  server->control({{"down", false}});
  old_config = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  printer = std::make_unique<ReceiptPrinter>();
  Settings s;
  s["use_thermal"] = true;
  s["printer_type"] = "network";
  s["printer_address"] = printer->address();
  s["paper_width"] = 80;
  ASSERT_TRUE(s.save());
  for (int i = 101; i <= 112; ++i) products.push_back("P" + std::to_string(i));
}

// The window goes first, so that its tasks have ended before the printer disappears and the
// configuration path is put back.
void SaleFlowTest::TearDown() {
  close_window();
  server->control({{"clear", true}});
  server->control({{"down", false}});
  printer.reset();
  qputenv("XDG_CONFIG_HOME", old_config);
}

// Each layer is given the ones built before it, so the order is fixed. The cache is filled by a
// sync on the first call and reused later, while the other parts are made anew.
void SaleFlowTest::open_window(double timeout) {
  client = std::make_unique<ApiClient>(server->url(), 2, timeout);
  client->login("demo", "demo");
  if (!cache) {  // kept across a close and reopen, as a till keeps its cache file
    cache = std::make_unique<Cache>(dir.path().toStdString());
    ASSERT_TRUE(cache->open("1:1"));
    SyncEngine(*client, *cache).run(true);
  }
  repo = std::make_unique<Repository>(*client, cache.get());
  repo->bootstrap();
  drafts = std::make_unique<DraftStore>(dir.path().toStdString());
  outbox = std::make_unique<Outbox>(dir.path().toStdString());
  ASSERT_TRUE(outbox->open());
  offline = std::make_unique<OfflineController>(*client, *outbox, "T1");
  window = std::make_unique<MainWindow>(*repo, client->session_info(), drafts.get(), offline.get());
  // The status bar shows one message at a time, so each is recorded for saw() to find after it was
  // replaced.
  QObject::connect(window->statusBar(), &QStatusBar::messageChanged,
                   [this](const QString& text) { messages.push_back(text.toStdString()); });
  window->resize(1366, 768);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  wait_for([&] { return window->tasks().live_count() == 0; });
}

// Closes nested modals from the top down, then gives running tasks up to 15 seconds, since they
// may still use the layers below. After that the parts go in the reverse of the order in which
// open_window() made them.
void SaleFlowTest::close_window() {
  while (QWidget* m = modal()) {
    m->close();
    QApplication::processEvents();
  }
  if (window) window->tasks().wait(15000);
  window.reset();
  offline.reset();
  outbox.reset();
  repo.reset();
  client.reset();
}

// Types all the codes without pausing, then waits once until no task runs, the scan box is empty
// and each code has a line.
void SaleFlowTest::add_codes(const std::vector<std::string>& codes) {
  for (const std::string& code : codes) {
    QTest::keyClicks(window->parts().entry->scan, QString::fromStdString(code));
    QTest::keyClick(window->parts().entry->scan, Qt::Key_Return);
  }
  auto on_invoice = [&](const std::string& code) {
    return std::any_of(window->invoice().rows.begin(), window->invoice().rows.end(),
                       [&](const InvoiceRow& r) { return r.code == code; });
  };
  const bool landed = wait_for([&] {
    return window->tasks().live_count() == 0 && window->parts().entry->scan->text().isEmpty() &&
           std::all_of(codes.begin(), codes.end(), on_invoice);
  });
  // Checked before the general result, so that a failure names the missing code.
  for (const std::string& code : codes)
    ASSERT_TRUE(on_invoice(code)) << code << " not on the invoice";
  ASSERT_TRUE(landed);
  settle();
}

// End opens the checkout with the focus in the amount box. The total is typed as a whole number,
// 120.00 as 120.
void SaleFlowTest::checkout_cash_by_keys() {
  QTest::keyClick(window->parts().entry->scan, Qt::Key_End);
  settle();
  auto* dialog = qobject_cast<CheckoutDialog*>(modal());
  ASSERT_NE(dialog, nullptr);
  QWidget* received = QApplication::focusWidget();
  ASSERT_NE(received, nullptr);
  QTest::keyClicks(
      received,
      std::to_string(static_cast<long long>(window->invoice().totals.grand_total)).c_str());
  QTest::keyClick(received, Qt::Key_Return);
  settle();
  // A line beyond its stock asks before saving.
  if (box() && box()->windowTitle() == "Confirm") answer(true);
  settle();
}

// Tests the condition before the clock, so one that already holds succeeds at once. Events are
// processed between checks, because results reach the window through the loop that the test is
// blocking.
bool SaleFlowTest::wait_for(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

bool SaleFlowTest::saw(const std::string& part) const {
  for (const std::string& m : messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

QWidget* SaleFlowTest::modal() { return QApplication::activeModalWidget(); }

// Null when nothing is open and also when the open dialog is not a message box.
QMessageBox* SaleFlowTest::box() { return qobject_cast<QMessageBox*>(modal()); }

// Presses Yes or No and falls back to OK for boxes without that button. False means there was
// nothing to press.
bool SaleFlowTest::answer(bool yes) {
  QMessageBox* b = box();
  if (!b) return false;
  QAbstractButton* button = b->button(yes ? QMessageBox::Yes : QMessageBox::No);
  if (!button) button = b->button(QMessageBox::Ok);
  if (!button) return false;
  button->click();
  // A click can set off further events or another box, so the loop is run a few times before the
  // caller looks again.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  return true;
}

void SaleFlowTest::settle() { settle_window(window.get()); }

}  // namespace kova::test
