// Receipt bytes through the real CUPS path: a private scheduler started for this test with
// its own configuration and local socket, a raw queue whose device is a socket printer on
// 127.0.0.1 served by the test. Skipped, with the reason, where no scheduler can start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/cups_spooler.h"
#include "platform/libusb_port.h"
#include "platform/qt_page_printer.h"
#include "printing/drawn_receipt.h"
#include "printing/page_printer.h"
#include "printing/printer_transport.h"
#include "printing/receipt_builder.h"
#include "printing/transport_loopback.h"

namespace kova {
namespace {

bool write_text(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(text.toUtf8()) == text.toUtf8().size();
}

bool socket_accepts(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// A cupsd of our own, stopped by pid when the test ends.
class PrivateCups {
 public:
  // Empty when running; else why it could not start.
  std::string start() {
    if (::geteuid() != 0) return "a private CUPS scheduler needs root here";
    if (!QFile::exists("/usr/sbin/cupsd")) return "cupsd is not installed";
    if (!_dir.isValid()) return "no temporary folder";
    const QString d = _dir.path();
    QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd"}) QDir(d).mkpath(sub);
    _socket = (d + "/cups.sock").toStdString();
    const QString conf = "Listen " + d + "/cups.sock\nLogLevel warn\nBrowsing Off\nWebInterface No\n"
                         "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                         "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    const QString files = "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                          "/spool/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nErrorLog " + d +
                          "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                          "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
    if (!write_text(d + "/cupsd.conf", conf) || !write_text(d + "/cups-files.conf", files)) return "cannot write config";
    _proc.setProcessChannelMode(QProcess::MergedChannels);
    _proc.start("/usr/sbin/cupsd", {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!_proc.waitForStarted(5000)) return "cupsd did not start: " + _proc.errorString().toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (socket_accepts(_socket)) return {};
      if (_proc.state() != QProcess::Running) break;
      QThread::msleep(20);
    }
    return "cupsd did not come up: " + _proc.readAll().toStdString() + error_log();
  }

  std::string error_log() const {
    QFile f(_dir.path() + "/log/error_log");
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  // Runs lpadmin against this scheduler; empty on success, else its output.
  std::string lpadmin(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/sbin/lpadmin", QStringList{"-h", QString::fromStdString(_socket)} + args);
    if (!p.waitForFinished(10000)) return "lpadmin did not finish";
    return p.exitCode() == 0 ? std::string() : p.readAll().toStdString();
  }

  const std::string& socket() const { return _socket; }

  ~PrivateCups() {
    const qint64 pid = _proc.processId();
    if (pid > 0 && _proc.state() == QProcess::Running) {
      ::kill(static_cast<pid_t>(pid), SIGTERM);
      if (!_proc.waitForFinished(5000)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        _proc.waitForFinished(2000);
      }
    }
  }

 private:
  QTemporaryDir _dir;
  QProcess _proc;
  std::string _socket;
};

TEST(TransportCups, RawQueueDeliversExactlyTheReceiptBytes) {
  PrivateCups cups;
  const std::string why = cups.start();
  if (!why.empty()) GTEST_SKIP() << "no private CUPS scheduler: " << why;

  test::LoopbackPrinter printer;
  const std::string uri = "socket://127.0.0.1:" + std::to_string(printer.port());
  const std::string added = cups.lpadmin({"-p", "kova-raw", "-E", "-v", QString::fromStdString(uri), "-m", "raw"});
  ASSERT_EQ(added, "") << cups.error_log();
  ASSERT_EQ(cups.lpadmin({"-d", "kova-raw"}), "");

  auto spooler = std::make_shared<CupsSpooler>(cups.socket());
  EXPECT_EQ(spooler->printers(), std::vector<std::string>{"kova-raw"});
  EXPECT_EQ(spooler->default_printer(), "kova-raw");
  install_spooler(spooler);
  EXPECT_EQ(default_windows_printer(), "kova-raw");

  const Json payload = {{"invoice_no", "INV-77"},
                        {"saledate", "2026-09-08 10:00"},
                        {"products", {{{"name", "Green Tea"}, {"qty", 2}, {"price", 150}, {"total", 300}}}},
                        {"grand_total", 300}};
  const std::string bytes = build_receipt(payload, nullptr, {{"business_name", "Kova Mart"}}, 48, std::string());
  send_to_printer(bytes, "windows", "");  // the default destination
  EXPECT_TRUE(printer.received() == bytes) << "the queue did not pass the receipt through unchanged\n"
                                           << cups.error_log();

  try {
    send_to_printer(bytes, "windows", "no-such-queue");
    ADD_FAILURE() << "printing to a missing queue succeeded";
  } catch (const ThermalPrintError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open printer 'no-such-queue': ", 0), 0u) << e.what();
  }
  install_spooler(nullptr);
}

TEST(TransportCups, DrawnReceiptReachesTheQueueThroughTheDriver) {
  PrivateCups cups;
  const std::string why = cups.start();
  if (!why.empty()) GTEST_SKIP() << "no private CUPS scheduler: " << why;
  test::LoopbackPrinter printer;
  const std::string uri = "socket://127.0.0.1:" + std::to_string(printer.port());
  ASSERT_EQ(cups.lpadmin({"-p", "kova-drawn", "-E", "-v", QString::fromStdString(uri), "-m", "raw"}), "")
      << cups.error_log();

  // The CUPS client reads its scheduler address once per thread: a fresh thread pointed
  // at the private scheduler keeps the rest of this process on the system's one.
  const QByteArray previous = qgetenv("CUPS_SERVER");
  qputenv("CUPS_SERVER", QByteArray::fromStdString(cups.socket()));
  std::string error;
  std::thread job([&] {
    try {
      install_page_printer(std::make_shared<QtPagePrinter>());
      const Json payload = {{"invoice_no", "INV-78"},
                            {"products", {{{"name", "Green Tea"}, {"qty", 2}, {"price", 150}, {"total", 300}}}},
                            {"grand_total", 300}};
      print_receipt_gdi(payload, nullptr, Json::object(), Json::object(), std::string("kova-drawn"), std::string());
    } catch (const std::exception& e) {
      error = e.what();
    }
    install_page_printer(nullptr);
  });
  job.join();
  if (previous.isNull()) qunsetenv("CUPS_SERVER");
  else qputenv("CUPS_SERVER", previous);
  ASSERT_EQ(error, "");
  // Qt hands the driver a PDF page; the raw queue passes it to the printer unchanged.
  const std::string received = printer.received();
  EXPECT_EQ(received.rfind("%PDF", 0), 0u) << received.substr(0, 200) << cups.error_log();
}

TEST(TransportCups, UnreachableSchedulerListsNothing) {
  QTemporaryDir dir;
  CupsSpooler spooler((dir.path() + "/absent.sock").toStdString());
  EXPECT_EQ(spooler.default_printer(), "");
  EXPECT_TRUE(spooler.printers().empty());
  EXPECT_THROW(spooler.print_raw("any", "KOVA Receipt", "x"), SpoolerError);
}

TEST(TransportUsb, MissingDeviceIsReportedByTheDriver) {
  install_usb_port(std::make_shared<LibusbPort>());
  try {
    send_to_printer("x", "usb", "04b8:0202");
    ADD_FAILURE() << "a USB printer that is not there printed";
  } catch (const ThermalPrintError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("USB print failed: ", 0), 0u) << e.what();
  }
  install_usb_port(nullptr);
}

}  // namespace
}  // namespace kova
