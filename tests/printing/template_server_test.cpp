// Template printing through the real server client against a template page server on
// 127.0.0.1: the page the till writes and the messages when the server refuses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "printing/client_page_source.h"
#include "printing/invoice_printer.h"
#include "printing/print_error.h"
#include "template_support.h"

namespace kova {
namespace {

// A minimal HTTP/1.1 server on a loopback port: one request per connection, answered
// from the request line alone.
class TemplateServer {
 public:
  // The socket is bound and listening before the constructor returns, so a client can connect at
  // once, even if the thread has not yet reached accept.
  TemplateServer() {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reports for url().
    addr.sin_port = 0;
    ::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    ::listen(_listener, 8);
    // Started last, because _serve needs the finished listener.
    _thread = std::thread([this] { _serve(); });
  }
  // Shutting the listener down wakes a waiting accept with an error, which ends _serve. Without
  // that the join could wait forever, and destroying a thread that was not joined would end the
  // program.
  ~TemplateServer() {
    ::shutdown(_listener, SHUT_RDWR);
    ::close(_listener);
    _thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  std::vector<std::string> requests;  // request heads, read after the test's calls

 private:
  // Handles connections one after another, at most 20, and stops earlier when accept fails.
  void _serve() {
    for (int served = 0; served < 20; ++served) {
      const int conn = ::accept(_listener, nullptr, nullptr);
      if (conn < 0) return;
      std::string head;
      char buffer[4096];
      // A request head may arrive in several pieces, so reading goes on until the blank line that
      // ends it. If the client closes or an error occurs, whatever has arrived is used.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      // Stored before the reply is sent, so a request is on the list by the time the client has
      // its answer.
      requests.push_back(head);
      const std::string reply = _answer(head.substr(0, head.find("\r\n")));
      ::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(conn);
    }
  }
  // The whole request line must match, method and version included; anything else gets the 404.
  static std::string _answer(const std::string& request_line) {
    if (request_line == "GET /invoices/invoice-templates/t2/1234/return/ HTTP/1.1") {
      // Relative resources, as the real templates use, resolve only through the base.
      const std::string body =
          "<html><head><link rel=stylesheet href=\"static/t.css\"></head>"
          "<body>Invoice 1234 \xc3\xa9</body></html>";
      // The length counts bytes, not characters: the accented letter in the body counts as two.
      return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    if (request_line == "GET /invoices/invoice-templates/t1/55/sale/ HTTP/1.1") {
      return "HTTP/1.1 302 Found\r\nLocation: /accounts/login/\r\nContent-Length: 0\r\n"
             "Connection: close\r\n\r\n";
    }
    return "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n"
           "Connection: close\r\n\r\nnot found";
  }

  int _listener = -1;
  int _port = 0;
  std::thread _thread;
};

// No login is made and no credentials are given, which the redirect case further down depends on.
TEST(TemplateServerPrint, FetchesWithTheClientAndWritesALocalPage) {
  test::ScopedTempRoot temp;
  TemplateServer server;
  ApiClient client(server.url(), 2, 5);
  // With no template named in the first print, T2 comes from here. Together with credit_return it
  // gives t2/1234/return, the one path the server answers with a page.
  ClientPageSource source(client, [] { return Json{{"default_invoice_template", "T2"}}; });
  test::RecordingOpener opener;
  InvoicePrinter printer(source, opener);

  const std::string path = printer.print_invoice("1234", "credit_return");
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::string page = f.readAll().toStdString();
  // The base element must stand before the style sheet link, as it only affects addresses that
  // come after it.
  EXPECT_NE(page.find("<head><base href=\"" + server.url() + "/\"><link"), std::string::npos)
      << page;
  // The letter's two UTF-8 bytes must come through fetching and writing unchanged.
  EXPECT_NE(page.find("Invoice 1234 \xc3\xa9"), std::string::npos);
  EXPECT_EQ(opener.opened.size(), 1u);

  // A redirect to the login page with no stored credentials is a refusal, not a page.
  try {
    printer.print_invoice("55", "cash", std::string("t1"));
    FAIL() << "expected PrintError";
  } catch (const PrintError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not fetch the invoice from the server: The server asked for a login "
              "instead of the invoice.");
  }
  try {
    // The server knows no such path, so its status must appear in the message and its "not found"
    // body must not be printed as an invoice.
    printer.print_invoice("404", "cash", std::string("t1"));
    FAIL() << "expected PrintError";
  } catch (const PrintError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not fetch the invoice from the server: The server returned HTTP 404 for "
              "the invoice page.");
  }
  // Neither refusal opened anything; the one entry is from the first print.
  EXPECT_EQ(opener.opened.size(), 1u);
  ASSERT_FALSE(server.requests.empty());
  // The first request must ask for HTML.
  EXPECT_NE(server.requests[0].find("Accept: text/html"), std::string::npos) << server.requests[0];
}

}  // namespace
}  // namespace kova
