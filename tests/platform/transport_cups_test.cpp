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
#include "support/private_cups.h"

namespace kova {
namespace {

TEST(TransportCups, RawQueueDeliversExactlyTheReceiptBytes) {
  test::PrivateCups cups;
  const std::string why = cups.start();
  if (!why.empty()) GTEST_SKIP() << "no private CUPS scheduler: " << why;

  test::LoopbackPrinter printer;
  const std::string uri = "socket://127.0.0.1:" + std::to_string(printer.port());
  const std::string added =
      cups.lpadmin({"-p", "kova-raw", "-E", "-v", QString::fromStdString(uri), "-m", "raw"});
  ASSERT_EQ(added, "") << cups.error_log();
  ASSERT_EQ(cups.lpadmin({"-d", "kova-raw"}), "");

  auto spooler = std::make_shared<CupsSpooler>(cups.socket());
  EXPECT_EQ(spooler->printers(), std::vector<std::string>{"kova-raw"});
  EXPECT_EQ(spooler->default_printer(), "kova-raw");
  install_spooler(spooler);
  EXPECT_EQ(default_windows_printer(), "kova-raw");

  const Json payload = {
      {"invoice_no", "INV-77"},
      {"saledate", "2026-09-08 10:00"},
      {"products", {{{"name", "Green Tea"}, {"qty", 2}, {"price", 150}, {"total", 300}}}},
      {"grand_total", 300}};
  const std::string bytes =
      build_receipt(payload, nullptr, {{"business_name", "Kova Mart"}}, 48, std::string());
  send_to_printer(bytes, "windows", "");  // the default destination
  EXPECT_TRUE(printer.received() == bytes)
      << "the queue did not pass the receipt through unchanged\n"
      << cups.error_log();

  try {
    send_to_printer(bytes, "windows", "no-such-queue");
    ADD_FAILURE() << "printing to a missing queue succeeded";
  } catch (const ThermalPrintError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open printer 'no-such-queue': ", 0), 0u)
        << e.what();
  }
  install_spooler(nullptr);
}

TEST(TransportCups, DrawnReceiptReachesTheQueueThroughTheDriver) {
  test::PrivateCups cups;
  const std::string why = cups.start();
  if (!why.empty()) GTEST_SKIP() << "no private CUPS scheduler: " << why;
  test::LoopbackPrinter printer;
  const std::string uri = "socket://127.0.0.1:" + std::to_string(printer.port());
  ASSERT_EQ(
      cups.lpadmin({"-p", "kova-drawn", "-E", "-v", QString::fromStdString(uri), "-m", "raw"}), "")
      << cups.error_log();

  // The CUPS client reads its scheduler address once per thread: a fresh thread pointed
  // at the private scheduler keeps the rest of this process on the system's one.
  const QByteArray previous = qgetenv("CUPS_SERVER");
  qputenv("CUPS_SERVER", QByteArray::fromStdString(cups.socket()));
  std::string error;
  std::thread job([&] {
    try {
      install_page_printer(std::make_shared<QtPagePrinter>());
      const Json payload = {
          {"invoice_no", "INV-78"},
          {"products", {{{"name", "Green Tea"}, {"qty", 2}, {"price", 150}, {"total", 300}}}},
          {"grand_total", 300}};
      print_receipt_gdi(payload, nullptr, Json::object(), Json::object(), std::string("kova-drawn"),
                        std::string());
    } catch (const std::exception& e) {
      error = e.what();
    }
    install_page_printer(nullptr);
  });
  job.join();
  if (previous.isNull())
    qunsetenv("CUPS_SERVER");
  else
    qputenv("CUPS_SERVER", previous);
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
