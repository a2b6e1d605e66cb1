// Printer transports: address rules and messages, real TCP on 127.0.0.1, files, and the
// spooler and USB layers through recording implementations of their interfaces.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>

#include "printing/drawn_receipt_route.h"
#include "printing/printer_transport.h"
#include "printing/receipt_builder.h"
#include "printing/spooler.h"
#include "printing/usb_port.h"
#include "transport_loopback.h"

namespace kova {
namespace {

// Sends bytes and receipts through each printer type and compares what arrives, and the exact
// wording of what fails. message_of turns a ThermalPrintError into its text and a successful call
// into a marker, while an exception of another type escapes and fails the test. Network and file
// tests use real sockets and files. The spooler, the USB port and the drawn-receipt printer are
// installed hooks, which the fixture clears after each test.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ThermalPrintError& e) {
    return e.what();
  }
  return "<no error>";
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a missing file shows up as a mismatch.
std::string read_file(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The switches are read on each call, so a test can change the behaviour after the spooler is
// installed.
struct RecordingSpooler : Spooler {
  std::string default_name;
  std::vector<std::string> names;
  std::string fail;  // message to throw from print_raw
  // Matters only while fail is set: it goes into the SpoolerError and decides between the "Cannot
  // open printer" and "Print failed" wording.
  bool fail_at_open = false;
  bool fail_listing = false;
  std::vector<std::tuple<std::string, std::string, std::string>> jobs;

  std::string default_printer() override {
    if (fail_listing) throw std::runtime_error("scheduler gone");
    return default_name;
  }
  std::vector<std::string> printers() override {
    if (fail_listing) throw std::runtime_error("scheduler gone");
    return names;
  }
  void print_raw(const std::string& printer, const std::string& doc,
                 const std::string& bytes) override {
    // Throws before recording, so a refused job never appears in jobs.
    if (!fail.empty()) throw SpoolerError(fail, fail_at_open);
    jobs.emplace_back(printer, doc, bytes);
  }
};

struct RecordingUsb : UsbPort {
  std::vector<std::tuple<int, int, std::string>> writes;
  void write(std::uint16_t v, std::uint16_t p, const std::string& bytes) override {
    // "dead" is valid hex, so this vendor id gets past address parsing and fails inside the port
    // itself.
    if (v == 0xDEAD) throw std::runtime_error("LIBUSB_ERROR_NO_DEVICE");
    writes.emplace_back(v, p, bytes);
  }
};

class TransportTest : public ::testing::Test {
 protected:
  // Some tests begin by checking what happens with no spooler or USB driver installed, so a hook
  // left over from an earlier test would break them.
  void TearDown() override {
    install_spooler(nullptr);
    install_usb_port(nullptr);
    install_drawn_receipt_printer(nullptr);
  }
  // The explicit length of 17 keeps the zero byte and what follows it; built from the literal
  // alone, the string would stop after 9 characters.
  const std::string bytes = std::string("\x1b@receipt\x00\xff bytes", 17);
};

TEST_F(TransportTest, AddressRulesAndMessages) {
  struct Case {
    const char* type;
    const char* address;
    const char* message;
  } cases[] = {
      {"network", "192.168.1.100",
       "Network printer address must be host:port, e.g. 192.168.1.100:9100"},
      {"network", "192.168.1.100:abc",
       "Network printer address must be host:port, e.g. 192.168.1.100:9100"},
      {"network", "192.168.1.100:91:00",
       "Network printer address must be host:port, e.g. 192.168.1.100:9100"},
      {"network",
       "192.168.1.100:", "Network printer address must be host:port, e.g. 192.168.1.100:9100"},
      {"usb", "04b8", "USB printer address must be vendor:product in hex, e.g. 04b8:0202"},
      {"usb", "04b8:0202:1", "USB printer address must be vendor:product in hex, e.g. 04b8:0202"},
      {" Serial ", "COM1", "Unknown printer type 'serial'. Use windows, network or usb."},
      {"windows", "", "No printer name given and no default printer set."},
      {"", "  ", "No printer name given and no default printer set."},
  };
  // No spooler is installed here, so the windows rows also show that a missing name is reported
  // before a missing spooler. The empty type takes the same route as windows, and " Serial " is
  // trimmed and lowercased before it is quoted back.
  for (const auto& c : cases) {
    EXPECT_EQ(message_of([&] { send_to_printer(bytes, c.type, c.address); }), c.message)
        << c.type << c.address;
  }
}

TEST_F(TransportTest, NetworkPrinterReceivesExactlyTheBytes) {
  test::LoopbackPrinter printer;
  send_to_printer(bytes, "  Network ", " 127.0.0.1 : " + std::to_string(printer.port()) + " ");
  // received() waits for the connection to close, so this also needs the transport to hang up once
  // the bytes are sent.
  EXPECT_EQ(printer.received(), bytes);
}

TEST_F(TransportTest, UnreachableNetworkPrinter) {
  const int port = test::closed_port();
  EXPECT_EQ(
      message_of([&] { send_to_printer(bytes, "network", "127.0.0.1:" + std::to_string(port)); }),
      "Cannot reach printer at 127.0.0.1:" + std::to_string(port) + " \u2014 Connection refused");
}

TEST_F(TransportTest, PrinterThatNeverReadsTimesOut) {
  // The kernel completes the connection through the listen backlog although nobody calls accept,
  // so connecting succeeds and the wait happens while sending.
  test::LoopbackPrinter printer(/*reads=*/false);
  // More than the loopback socket buffers hold, so the sender must wait for the reader.
  const std::string big(64 * 1024 * 1024, 'x');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(message_of([&] { print_to_network("127.0.0.1", printer.port(), big); }),
            "Cannot reach printer at " + printer.address() + " \u2014 timed out");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the sender really waited instead of failing at once, with 100 ms of
  // slack; the upper bound shows that it gives up.
  EXPECT_GE(waited, std::chrono::milliseconds(NETWORK_TIMEOUT_MS - 100));
  EXPECT_LT(waited, std::chrono::seconds(30));
}

TEST_F(TransportTest, PrinterThatHangsUpMidReceipt) {
  // Accepts, then closes without reading: the rest of a long receipt cannot be delivered.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero initialisation leaves the port at 0, so bind picks a free one, which getsockname reads
  // back below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // These assertions return from the test on failure, so they come before the thread starts;
  // destroying a joinable std::thread would end the whole process.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  // accept blocks until the sender connects, so it has to run beside the print call.
  std::thread hang_up([fd] {
    const int c = ::accept(fd, nullptr, nullptr);
    if (c >= 0) ::close(c);
  });
  const std::string big(16 * 1024 * 1024, 'x');
  const std::string message = message_of([&] { print_to_network("127.0.0.1", port, big); });
  // The thread uses the listening socket, so it is joined before that socket is closed.
  hang_up.join();
  ::close(fd);
  // Which socket error the sender sees depends on timing, so only the start of the message is
  // fixed; a timeout is then ruled out separately.
  EXPECT_EQ(
      message.rfind("Cannot reach printer at 127.0.0.1:" + std::to_string(port) + " \u2014 ", 0),
      0u)
      << message;
  EXPECT_EQ(message.find("timed out"), std::string::npos) << message;
}

TEST_F(TransportTest, FilePrinter) {
  QTemporaryDir tmp;
  const QString before = QDir::currentPath();
  // An empty address writes receipt_debug.bin into the current directory. The test moves there for
  // one call and moves back before it asserts anything.
  QDir::setCurrent(tmp.path());
  send_to_printer(bytes, "FILE", "");
  QDir::setCurrent(before);
  EXPECT_EQ(read_file(tmp.filePath("receipt_debug.bin")), bytes);

  const QString named = tmp.filePath("out.bin");
  // The first text is 28 bytes and the second 17, so leftovers would show if the file were
  // overwritten without being truncated.
  send_to_printer("old contents that are longer", "file", named.toStdString());
  send_to_printer(bytes, "file", named.toStdString());
  EXPECT_EQ(read_file(named), bytes);

  const std::string missing = tmp.filePath("no/such/dir.bin").toStdString();
  EXPECT_EQ(message_of([&] { print_to_file(missing, bytes); }),
            "Cannot write to " + missing + ": No such file or directory");
  // On Linux this device opens normally but refuses data with "no space", so it reaches the write
  // and flush errors that a bad path cannot. Systems without it skip the check.
  if (QFile::exists("/dev/full")) {
    EXPECT_EQ(message_of([&] { print_to_file("/dev/full", bytes); }),
              "Cannot write to /dev/full: No space left on device");
  }
}

TEST_F(TransportTest, UsbIdsAreHexAndFailuresAreReported) {
  // Runs before a port is installed, so a well-formed address meets the missing driver.
  EXPECT_EQ(message_of([&] { send_to_printer(bytes, "usb", "04b8:0202"); }),
            "USB print failed: the USB printer driver is not installed.");
  auto usb = std::make_shared<RecordingUsb>();
  install_usb_port(usb);
  // Spaces around either half and a 0x prefix are accepted.
  send_to_printer(bytes, "usb", " 04b8 : 0x0E15 ");
  ASSERT_EQ(usb->writes.size(), 1u);
  EXPECT_EQ(std::get<0>(usb->writes[0]), 0x04B8);
  EXPECT_EQ(std::get<1>(usb->writes[0]), 0x0E15);
  EXPECT_EQ(std::get<2>(usb->writes[0]), bytes);
  EXPECT_EQ(message_of([&] { send_to_printer(bytes, "usb", "zz:0202"); }),
            "USB print failed: vendor id 'zz' is not a hexadecimal USB id");
  // 12345 is valid hex but equals 74565, above the 65535 that a 16-bit product id can hold, so it
  // is refused instead of being cut short.
  EXPECT_EQ(message_of([&] { send_to_printer(bytes, "usb", "04b8:12345"); }),
            "USB print failed: product id '12345' is not a hexadecimal USB id");
  EXPECT_EQ(message_of([&] { send_to_printer(bytes, "usb", "dead:0202"); }),
            "USB print failed: LIBUSB_ERROR_NO_DEVICE");
}

TEST_F(TransportTest, SpoolerPrintersByNameOrDefault) {
  // Without a spooler the two queries answer with empty results, while sending a job is an error.
  EXPECT_EQ(default_windows_printer(), "");
  EXPECT_TRUE(list_windows_printers().empty());
  EXPECT_NE(
      message_of([&] { send_to_printer(bytes, "windows", "EPSON"); }).find("no print spooler"),
      std::string::npos);

  auto spooler = std::make_shared<RecordingSpooler>();
  spooler->names = {"EPSON TM-T20III", "Kitchen"};
  install_spooler(spooler);
  // With type and address left out, the job goes to the spooler's default printer, and here that
  // name is still empty.
  EXPECT_EQ(message_of([&] { send_to_printer(bytes); }),
            "No printer name given and no default printer set.");
  spooler->default_name = "Kitchen";
  send_to_printer(bytes);
  send_to_printer(bytes, "windows", " EPSON TM-T20III ");
  ASSERT_EQ(spooler->jobs.size(), 2u);
  EXPECT_EQ(spooler->jobs[0],
            std::make_tuple(std::string("Kitchen"), std::string("KOVA Receipt"), bytes));
  EXPECT_EQ(std::get<0>(spooler->jobs[1]), "EPSON TM-T20III");
  EXPECT_EQ(list_windows_printers(), spooler->names);

  spooler->fail = "The printer name is invalid.";
  // The same spooler error gets different wording depending on whether it happened while opening
  // the printer or later in the job.
  spooler->fail_at_open = true;
  EXPECT_EQ(message_of([&] { send_to_printer(bytes, "windows", "Nope"); }),
            "Cannot open printer 'Nope': The printer name is invalid.");
  spooler->fail_at_open = false;
  spooler->fail = "job refused";
  EXPECT_EQ(message_of([&] { send_to_printer(bytes, "windows", "Kitchen"); }),
            "Print failed: job refused");

  // Errors while listing are swallowed into empty results, so a caller cannot tell a broken
  // scheduler from one without printers.
  spooler->fail_listing = true;
  EXPECT_EQ(default_windows_printer(), "");
  EXPECT_TRUE(list_windows_printers().empty());
}

TEST_F(TransportTest, PrintReceiptRoutesByType) {
  const Json payload = {{"invoice_no", "57"},
                        {"products", {{{"name", "Tea"}, {"qty", 1}, {"price", 90}, {"total", 90}}}},
                        {"grand_total", 90}};
  const Json settings = {{"business_name", "Shop"}};
  std::vector<std::string> drawn;
  // Each call is noted as printer, invoice number and logo, so one comparison covers which name
  // was resolved and whether a logo was passed.
  install_drawn_receipt_printer([&](const Json& p, const Json&, const Json&, const Json&,
                                    const std::string& name,
                                    const std::optional<std::string>& logo) {
    drawn.push_back(name + "|" + p["invoice_no"].get<std::string>() + "|" +
                    logo.value_or("<default>"));
    return true;
  });
  auto spooler = std::make_shared<RecordingSpooler>();
  install_spooler(spooler);

  // A network printer gets the character receipt and the drawing is never used.
  test::LoopbackPrinter printer;
  EXPECT_TRUE(print_receipt(payload, nullptr, settings, "network", printer.address(), 32, nullptr,
                            std::string()));
  // The expected bytes come from build_receipt with the same width and logo, so this checks the
  // routing and not the receipt's layout.
  EXPECT_EQ(printer.received(), build_receipt(payload, nullptr, settings, 32, std::string()));
  EXPECT_TRUE(drawn.empty());

  // A spooler printer gets the drawn receipt, never ESC/POS bytes.
  EXPECT_EQ(message_of([&] { print_receipt(payload, nullptr, settings); }),
            "No printer name given and no default printer set.");
  // An empty address is resolved to the default name before the drawing hook runs, so the hook
  // sees "Counter" and not an empty string.
  spooler->default_name = "Counter";
  EXPECT_TRUE(print_receipt(payload, nullptr, settings, "Windows", ""));
  EXPECT_TRUE(print_receipt(payload, nullptr, settings, "windows", "Front", 48, nullptr,
                            std::string("/l.png")));
  EXPECT_EQ(drawn, (std::vector<std::string>{"Counter|57|<default>", "Front|57|/l.png"}));
  EXPECT_TRUE(spooler->jobs.empty());

  EXPECT_EQ(message_of([&] { print_receipt(payload, nullptr, settings, "serial"); }),
            "Unknown printer type 'serial'. Use windows, network or usb.");
}

}  // namespace
}  // namespace kova
