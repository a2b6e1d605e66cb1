// Transport outcomes over real loopback sockets: unreachable, connect and read time-outs,
// slow but steady replies, TLS failures, reply size cap, redirects not followed, a
// data-changing request never sent twice.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "api/api_client.h"
#include "api/errors.h"
#include "api/http_transport.h"
#include "scripted_server.h"

namespace kova {
namespace {

using test::ScriptedServer;
using namespace std::chrono_literals;

TEST(Transport, ClosedPortIsOfflineNamingTheServer) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::closed_port());
  ApiClient client(url, 2, 2);
  try {
    client.ping();
    FAIL() << "no error";
  } catch (const OfflineError& e) {
    EXPECT_EQ(e.code(), "offline");
    EXPECT_EQ(e.status(), 0);
    EXPECT_EQ(std::string(e.what()).rfind("Cannot reach " + url + ": ", 0), 0u) << e.what();
    EXPECT_TRUE(server_unavailable(e));
    // Nothing went out: the caller may send it again without asking first.
    EXPECT_EQ(dynamic_cast<const ReplyLostError*>(&e), nullptr);
    EXPECT_FALSE(request_may_have_arrived(e));
  }
}

TEST(Transport, HandshakeThatNeverCompletesIsAConnectTimeout) {
  test::FullBacklogListener listener;
  ApiClient client("http://127.0.0.1:" + std::to_string(listener.port()), 0.5, 30);
  const auto start = std::chrono::steady_clock::now();
  try {
    client.ping();
    FAIL() << "no error";
  } catch (const OfflineError& e) {
    EXPECT_STREQ(e.what(), "Server did not answer in time.");
    EXPECT_EQ(e.code(), "offline");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// Both on a new connection and on a reused one (which reports no connect time).
TEST(Transport, SilenceAfterConnectingIsAReadTimeout) {
  for (const bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "reused connection" : "new connection");
    ScriptedServer server;
    server.set_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.path.find("slow") != std::string::npos) std::this_thread::sleep_for(2500ms);
      ScriptedServer::json(res, 200, R"({"ok": true})");
    });
    ApiClient client(server.url(), 2, 1);
    if (reuse) client.get("fast");
    const auto start = std::chrono::steady_clock::now();
    try {
      client.get("slow");
      FAIL() << "no error";
    } catch (const OfflineError& e) {
      FAIL() << "a read time-out is not an unreachable server: " << e.what();
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), "The server took too long to reply.");
      EXPECT_EQ(e.code(), "timeout");
      EXPECT_EQ(e.status(), 0);
      EXPECT_TRUE(server_unavailable(e));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2400ms);
    const auto all = server.requests();
    if (reuse) {
      ASSERT_EQ(all.size(), 2u);
      EXPECT_EQ(all[0].remote_port, all[1].remote_port);
    }
  }
}

TEST(Transport, SlowButSteadyReplyIsNotCutOff) {
  ScriptedServer server;
  server.set_handler([](const httplib::Request&, httplib::Response& res) {
    // A type the server does not compress, so each byte leaves at once.
    res.set_chunked_content_provider(
        "application/octet-stream", [](size_t, httplib::DataSink& sink) {
          for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(400ms);
            sink.write(" ", 1);
          }
          const std::string tail = R"({"ok": true, "data": {"steady": 1}})";
          sink.write(tail.data(), tail.size());
          sink.done();
          return true;
        });
  });
  ApiClient client(server.url(), 2, 1);
  EXPECT_EQ(client.ping(), (Json{{"steady", 1}}));
}

TEST(Transport, HttpsToAPlainServerIsATlsError) {
  ScriptedServer server;
  ApiClient client("https://127.0.0.1:" + std::to_string(server.port()), 2, 2);
  try {
    client.ping();
    FAIL() << "no error";
  } catch (const OfflineError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TLS error talking to the server: ", 0), 0u) << e.what();
  }
}

// A certificate nobody vouches for is refused unless certificate checks are off.
TEST(Transport, SelfSignedCertificateFollowsVerifySsl) {
  QTemporaryDir dir;
  const std::string cert = dir.filePath("cert.pem").toStdString();
  const std::string key = dir.filePath("key.pem").toStdString();
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key + "' -out '" + cert + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
  ScriptedServer server(cert, key);
  ApiClient client(server.url(), 2, 5);
  try {
    client.ping();
    FAIL() << "no error";
  } catch (const CertificateError& e) {
    // Still "unreachable" for the offline rules, but named for what it is.
    EXPECT_TRUE(server_unavailable(e));
    EXPECT_EQ(std::string(e.what()).rfind("The server's certificate could not be verified", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(client.certificate_problem().rfind("The server's certificate could not be verified", 0),
            0u);
  EXPECT_TRUE(server.requests().empty());
  client.set_verify_ssl(false);
  EXPECT_EQ(client.ping(), Json::object());
  EXPECT_EQ(client.certificate_problem(), "");  // a reply came: the problem is over
  EXPECT_EQ(ApiClient(server.url(), 2, 5, false).ping(), Json::object());
}

TEST(Transport, ReplyOverTheCapIsRefused) {
  ScriptedServer server;
  server.set_handler([](const httplib::Request&, httplib::Response& res) {
    ScriptedServer::json(res, 200, R"({"ok": true, "data": ")" + std::string(5000, 'x') + "\"}");
  });
  HttpTransport transport;
  HttpRequest request;
  request.url = server.url() + "/big/";
  request.max_reply_bytes = 1024;
  try {
    transport.send(request);
    FAIL() << "no error";
  } catch (const OfflineError&) {
    FAIL() << "a refused reply is not an unreachable server";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), "bad_response");
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
  request.max_reply_bytes = 8192;
  EXPECT_EQ(transport.send(request).status, 200);
}

TEST(Transport, RedirectIsNotFollowed) {
  ScriptedServer server;
  server.set_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/login/") {
      ScriptedServer::json(res, 200, R"({"ok": true})");
    } else {
      res.set_redirect("/login/", 302);
    }
  });
  ApiClient client(server.url(), 2, 2);
  try {
    client.get("invoice/list");
    FAIL() << "no error";
  } catch (const AuthRequiredError& e) {
    EXPECT_STREQ(e.what(),
                 "The server redirected instead of answering. The session has probably expired.");
    EXPECT_EQ(e.code(), "not_authenticated");
    EXPECT_EQ(e.status(), 401);
  }
  EXPECT_TRUE(server.requests_to("/login/").empty());
}

TEST(Transport, CookiesAreSharedAcrossThreads) {
  ScriptedServer server;
  server.set_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.find("/set/") != std::string::npos) {
      res.set_header("Set-Cookie", "sessionid=abc; Path=/");
      ScriptedServer::json(res, 200, R"({"ok": true})");
    } else {
      ScriptedServer::json(
          res, 200,
          R"({"ok": true, "data": {"cookie": ")" + req.get_header_value("Cookie") + "\"}}");
    }
  });
  ApiClient client(server.url(), 2, 5);
  std::thread([&] { client.get("set"); }).join();
  std::vector<std::thread> threads;
  std::atomic<int> seen{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        if (client.get("echo").value("cookie", "") == "sessionid=abc") ++seen;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.load(), 30);
}

// Answers every GET and keeps its connection open for the next request; reads a POST and
// closes its connection without a word, as a server does that carried out a request and
// lost its reply. Counts the requests of each method.
class ReplyDroppingServer {
 public:
  ReplyDroppingServer() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(_fd, 8);
    socklen_t len = sizeof addr;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    _threads.emplace_back([this] { _accept(); });
  }
  ~ReplyDroppingServer() {
    _stop = true;
    for (std::thread& t : _threads) t.join();
    ::close(_fd);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  int posts() const { return _posts; }
  int gets() const { return _gets; }
  bool post_on_used_connection() const { return _post_on_used_connection; }

 private:
  // One request's head and body, or empty when the peer closed or the server stops.
  std::string read_request(int c) const {
    std::string data;
    char buffer[4096];
    while (!_stop) {
      const auto head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::size_t length = 0;
        const auto at = data.find("Content-Length: ");
        if (at != std::string::npos && at < head_end) length = std::stoul(data.substr(at + 16));
        if (data.size() >= head_end + 4 + length) return data;
      }
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) return {};
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
  }
  void _serve(int c) {
    int served = 0;
    for (std::string request = read_request(c); !request.empty(); request = read_request(c)) {
      if (request.rfind("POST ", 0) == 0) {
        ++_posts;
        if (served > 0) _post_on_used_connection = true;
        break;  // carried out; the reply is lost with the connection
      }
      ++served;
      ++_gets;
      const std::string text =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
      ::send(c, text.data(), text.size(), MSG_NOSIGNAL);
    }
    ::close(c);
  }
  void _accept() {
    std::vector<std::thread> served;
    while (!_stop) {
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(_fd, nullptr, nullptr);
      if (c < 0) continue;
      served.emplace_back([this, c] { _serve(c); });
    }
    for (std::thread& t : served) t.join();
  }
  int _fd = -1;
  int _port = 0;
  std::atomic<bool> _stop{false};
  std::atomic<int> _posts{0};
  std::atomic<int> _gets{0};
  std::atomic<bool> _post_on_used_connection{false};
  std::vector<std::thread> _threads;
};

// A POST never rides a kept-alive connection (the server may have closed it meanwhile),
// and when its reply is lost it is reported as lost, never sent again behind the caller's
// back: the server carried it out once and would carry it out twice.
TEST(Transport, ADataChangingRequestGoesOutOnceOnAFreshConnection) {
  ReplyDroppingServer server;
  HttpTransport transport;
  HttpRequest get;
  get.method = "GET";
  get.url = server.url() + "/api/ping/";
  get.server_url = server.url();
  EXPECT_EQ(transport.send(get).status, 200);
  HttpRequest post;
  post.method = "POST";
  post.url = server.url() + "/api/kot/";
  post.server_url = server.url();
  post.has_body = true;
  post.body = R"({"order_no": 7})";
  post.content_type = "application/json";
  // Reported as its own error: sent, reply lost. It still counts as "no answer" for
  // connectivity, as every OfflineError does.
  try {
    transport.send(post);
    FAIL() << "no error";
  } catch (const ReplyLostError& e) {
    EXPECT_TRUE(request_may_have_arrived(e));
    EXPECT_TRUE(server_unavailable(e));
    EXPECT_NE(dynamic_cast<const OfflineError*>(&e), nullptr);
  }
  std::this_thread::sleep_for(300ms);  // a resend would have reached the server by now
  EXPECT_EQ(server.posts(), 1);
  EXPECT_FALSE(server.post_on_used_connection());
  EXPECT_EQ(transport.send(get).status, 200);
  EXPECT_EQ(server.gets(), 2);
}

}  // namespace
}  // namespace kova
