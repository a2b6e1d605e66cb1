// Restaurant slips on the wire: the exact bytes a printer receives over TCP and in a file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "printing/restaurant_slips.h"
#include "printing/thermal_print_error.h"

namespace kova {
namespace {

// Sends slips through the real transports and compares the bytes that come out. Each slip is
// framed by the same two opening bytes and these eight closing ones, with the text between them
// converted to code page 437. The network test plays the printer with a listening socket and a
// reading thread, and the file test reads back what was written.
const std::string FRAME_END = std::string("\n\x1b\x64\x04\x1d\x56\x41\x03", 8);

TEST(SlipSend, FramesTextInCodePage437) {
  // The accented letter, two bytes in UTF-8, becomes the single byte 0x82. The rupee sign has no
  // place in the code page and becomes a question mark.
  const std::string bytes = slip_bytes("Caf\xc3\xa9 \xe2\x82\xa8 1\n");
  EXPECT_EQ(bytes, std::string("\x1b\x40", 2) + "Caf\x82 ? 1\n" + FRAME_END);
}

TEST(SlipSend, KotReachesANetworkPrinterByteForByte) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks a free one; getsockname then reads it back for the print
  // call.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  ::listen(listener, 1);
  std::string received;
  // Reads until the sender closes the connection, so join returns only once printing has hung up.
  // The main thread looks at received after the join, never while it is being filled.
  std::thread peer([&] {
    const int conn = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(conn, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, n);
    ::close(conn);
  });
  const std::string text =
      build_kot_text(57, {{"mode", "dining"}}, {{{"name", "Tea"}, {"qty", 2}}}, "", false, "", 80,
                     QDateTime(QDate(2025, 9, 4), QTime(9, 5)));
  // The printer type is accepted with spaces around it and in any of the cases used here.
  EXPECT_TRUE(
      print_kot_text(text, " Network ", "127.0.0.1:" + std::to_string(ntohs(addr.sin_port))));
  peer.join();
  ::close(listener);
  EXPECT_EQ(received, std::string("\x1b\x40", 2) + text + FRAME_END);
}

TEST(SlipSend, FinalReceiptToAFileAndTransportErrorsPassThrough) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("slip.bin").toStdString();
  // No time is passed in here, so the test searches for fixed lines instead of comparing the whole
  // file.
  EXPECT_TRUE(print_final_receipt(9, Json::object(), {{"grand_total", 10}},
                                  {{"received_amount", 10}}, Json::object(), false, "", "file",
                                  path, 58));
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::string bytes = f.readAll().toStdString();
  EXPECT_NE(bytes.find("         FINAL RECEIPT          \n"), std::string::npos);
  EXPECT_NE(bytes.find("Status                      PAID\n"), std::string::npos);

  try {
    // An address without a port must raise the transport's own message, unchanged by the slip
    // function.
    print_kot_text("KOT\n", "network", "127.0.0.1");
    FAIL() << "expected ThermalPrintError";
  } catch (const ThermalPrintError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Network printer address must be host:port, e.g. 192.168.1.100:9100");
  }
}

}  // namespace
}  // namespace kova
