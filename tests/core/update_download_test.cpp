// Downloading the update archive from a real HTTP server on 127.0.0.1 (plain http, which only
// the development override lets through): progress, the completeness check against
// Content-Length, the size bound, the https rule and every failure's message.
#include "core/update_download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/update_error.h"
#include "support/loopback_port.h"

namespace kova {
namespace {

// Runs an HTTP server on its own thread for the length of a test. Handlers capture locals of the
// test by reference and run on the server's side, so those locals must be declared before the
// Server to outlive it.
class Server {
 public:
  explicit Server(std::function<void(httplib::Server&)> routes) {
    // Routes are in place before the port is bound. The constructor returns only once the server
    // is running, so a test can connect at once and stop() in the destructor does not come before
    // the loop has begun.
    routes(_server);
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    // stop() ends listen_after_bind(), which lets join() return; destroying a thread that was not
    // joined would end the program.
    _server.stop();
    _thread.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
  }

 private:
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
};

std::string archive_bytes(std::size_t n) {
  std::string s(n, '\0');
  // The pattern repeats every 251 bytes, a prime, so pieces of 65536 bytes start at different
  // points of it (65536 % 251 is 25) and a lost, doubled or swapped piece changes the contents.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131) % 251);
  return s;
}

std::string read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Gives the message of the UpdateError, or a text no test expects when nothing is thrown; other
// exceptions pass through and fail the test.
std::string failure(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const UpdateError& e) {
    return e.what();
  }
  return "no UpdateError";
}

// Plain http to 127.0.0.1, as the servers here speak it.
DownloadOptions loopback() {
  DownloadOptions options;
  options.allow_loopback_http = true;
  return options;
}

// One progress call: bytes so far, and the announced length or 0 when there is none.
struct Report {
  long long done;
  long long total;
};

TEST(UpdateDownload, WholeBodyWithLengthReportsProgressUpToTheTotal) {
  const std::string body = archive_bytes(700000);
  Server server([&](httplib::Server& s) {
    s.Get("/KOVADesktop_update.zip", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/zip");
    });
  });
  QTemporaryDir dir;
  const std::string dest = dir.filePath("update.zip").toStdString();
  std::vector<Report> reports;
  EXPECT_EQ(download(
                server.url("/KOVADesktop_update.zip"), dest,
                [&](long long d, long long t) {
                  reports.push_back({d, t});
                },
                loopback()),
            dest);
  // Compared inside EXPECT_TRUE so that a mismatch does not print 700000 bytes.
  EXPECT_TRUE(read_file(dir.filePath("update.zip")) == body);
  ASSERT_FALSE(reports.empty());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].total, 700000);
    // The first report is measured from 0, so no step, that one included, may exceed one chunk.
    EXPECT_LE(reports[i].done - (i ? reports[i - 1].done : 0),
              static_cast<long long>(DOWNLOAD_CHUNK));
    if (i > 0) {
      EXPECT_GT(reports[i].done, reports[i - 1].done);
    }
  }
  EXPECT_EQ(reports.back().done, 700000);
}

TEST(UpdateDownload, NoLengthGivesTotalZeroAndNoCompletenessCheck) {
  const std::string body = archive_bytes(300000);
  Server server([&](httplib::Server& s) {
    s.Get("/u.zip", [&](const httplib::Request&, httplib::Response& res) {
      // Chunked transfer sends no Content-Length. The provider is called again with the new offset
      // until it calls done(): four pieces of 65536 bytes, then the last 37856.
      res.set_chunked_content_provider(
          "application/zip", [&](size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
              sink.done();
              return true;
            }
            const size_t n = std::min<size_t>(65536, body.size() - offset);
            return sink.write(body.data() + offset, n);
          });
    });
  });
  QTemporaryDir dir;
  std::vector<Report> reports;
  download(
      server.url("/u.zip"), dir.filePath("u.zip").toStdString(),
      [&](long long d, long long t) {
        reports.push_back({d, t});
      },
      loopback());
  ASSERT_FALSE(reports.empty());
  for (const auto& r : reports) EXPECT_EQ(r.total, 0);
  EXPECT_EQ(reports.back().done, 300000);
  EXPECT_TRUE(read_file(dir.filePath("u.zip")) == body);
}

TEST(UpdateDownload, BodyCutShortOfItsLengthIsIncomplete) {
  const std::string body = archive_bytes(1234567);
  Server server([&](httplib::Server& s) {
    s.Get("/u.zip", [&](const httplib::Request&, httplib::Response& res) {
      // Announces 1234567 bytes but stops after ten pieces of 100000. Returning false ends the
      // connection in the middle of the body, and the message must give both figures.
      res.set_content_provider(
          body.size(), "application/zip", [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= 1000000) return false;  // the connection drops here
            return sink.write(body.data() + offset, std::min<size_t>(100000, 1000000 - offset));
          });
    });
  });
  QTemporaryDir dir;
  EXPECT_EQ(failure([&] {
              download(server.url("/u.zip"), dir.filePath("u.zip").toStdString(), {}, loopback());
            }),
            "The download was incomplete (1,000,000 of 1,234,567 bytes).");
}

TEST(UpdateDownload, FailuresCarryTheirMessages) {
  Server server([](httplib::Server& s) {
    s.Get("/missing.zip", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    // Sends 1000 of the announced 100000 bytes and then sleeps 2.5 seconds, longer than the 1
    // second read timeout set in quick, so the client gives up while the body is still open.
    s.Get("/stalls.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100000, "application/zip",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0)
                                   return sink.write(std::string(1000, 'x').data(), 1000);
                                 std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                                 return false;
                               });
    });
    s.Get("/ok.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("PK", "application/zip");
    });
  });
  QTemporaryDir dir;
  const std::string dest = dir.filePath("u.zip").toStdString();
  DownloadOptions quick = loopback();
  quick.read_timeout_s = 1;

  const std::string missing =
      failure([&] { download(server.url("/missing.zip"), dest, {}, loopback()); });
  // rfind with position 0 matches only at the start, so this is a starts-with check; what follows
  // the prefix varies with the cause.
  EXPECT_EQ(missing.rfind("Could not reach the update server: ", 0), 0u) << missing;
  EXPECT_NE(missing.find("404"), std::string::npos) << missing;

  const std::string closed =
      failure([&] { download(test::closed_url() + "/u.zip", dest, {}, loopback()); });
  EXPECT_EQ(closed.rfind("Could not reach the update server: ", 0), 0u) << closed;

  const std::string stalled =
      failure([&] { download(server.url("/stalls.zip"), dest, {}, quick); });
  EXPECT_EQ(stalled.rfind("Download interrupted: ", 0), 0u) << stalled;

  // The server answers normally here; it is the missing parent folder that fails, and that has a
  // message apart from the network ones.
  const std::string unwritable = failure([&] {
    download(server.url("/ok.zip"), dir.filePath("no/such/folder/u.zip").toStdString(), {},
             loopback());
  });
  EXPECT_EQ(unwritable.rfind("Could not save the update: ", 0), 0u) << unwritable;
}

TEST(UpdateDownload, OnlyHttpsIsContactedUnlessTheOverrideAllowsLoopbackHttp) {
  int requests = 0;
  Server server([&](httplib::Server& s) {
    s.Get("/u.zip", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("PK", "application/zip");
    });
  });
  QTemporaryDir dir;
  const std::string dest = dir.filePath("u.zip").toStdString();
  // Leaves only the port number, from which the addresses below are put together.
  const std::string port = server.url("").substr(std::string("http://127.0.0.1:").size());
  struct Case {
    std::string url;
    bool loopback_override;
  } refused[] = {
      {server.url("/u.zip"), false},
      {"HTTP://127.0.0.1:" + port + "/u.zip", false},
      {"http://localhost:" + port + "/u.zip", true},
      {"http://127.0.0.2:" + port + "/u.zip", true},
      {"http://127.0.0.1@localhost:" + port + "/u.zip", true},
      {"ftp://127.0.0.1:" + port + "/u.zip", true},
      {"127.0.0.1:" + port + "/u.zip", true},
  };
  for (const auto& c : refused) {
    DownloadOptions options;
    options.allow_loopback_http = c.loopback_override;
    EXPECT_EQ(failure([&] { download(c.url, dest, {}, options); }),
              "The update address must start with https:// (" + c.url + "); it was not contacted.")
        << c.url;
  }
  EXPECT_EQ(requests, 0);
  EXPECT_FALSE(QFile::exists(dir.filePath("u.zip")));
  EXPECT_EQ(download(server.url("/u.zip"), dest, {}, loopback()), dest);
  // Shows that the route does count, so the 0 above means that no request arrived.
  EXPECT_EQ(requests, 1);
}

TEST(UpdateDownload, ABodyPastTheBoundIsRefusedBeforeItArrivesWhole) {
  constexpr std::size_t BOUND = 1000000;
  constexpr std::size_t PIECE = 65536;
  // 64,000,000 bytes, far more than the bound, so that a download that stops early can be told
  // from one that runs on.
  constexpr std::size_t WHOLE = 64 * BOUND;  // what the server would send if let
  const std::string piece = archive_bytes(PIECE);
  // Atomic because the server's side writes it while the test's thread reads it.
  std::atomic<std::size_t> sent{0};
  Server server([&](httplib::Server& s) {
    // Announced: refused on the length alone.
    s.Get("/announced.zip", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(WHOLE, "application/zip",
                               [&](size_t offset, size_t, httplib::DataSink& sink) {
                                 // Set before the write, so it counts the piece being sent even
                                 // when the client has already gone.
                                 sent = offset + PIECE;
                                 return sink.write(piece.data(), PIECE);
                               });
    });
    // Unannounced: refused as it passes the bound.
    s.Get("/streamed.zip", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip",
                                       [&](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= WHOLE) {
                                           sink.done();
                                           return true;
                                         }
                                         sent = offset + PIECE;
                                         return sink.write(piece.data(), PIECE);
                                       });
    });
  });
  QTemporaryDir dir;
  const std::string dest = dir.filePath("u.zip").toStdString();
  DownloadOptions bounded = loopback();
  // 1,000,000 bytes is what the message calls 1 MB.
  bounded.max_bytes = BOUND;
  std::vector<long long> progress;
  for (const char* path : {"/announced.zip", "/streamed.zip"}) {
    sent = 0;
    progress.clear();
    EXPECT_EQ(failure([&] {
                download(
                    server.url(path), dest,
                    [&](long long done, long long) { progress.push_back(done); }, bounded);
              }),
              "The update is larger than the 1 MB this till accepts; it was not downloaded.")
        << path;
    EXPECT_FALSE(QFile::exists(dir.filePath("u.zip"))) << path << ": the part written stays";
    // A refusal on the length alone may come without a progress call, hence the empty case.
    EXPECT_TRUE(progress.empty() || progress.back() <= static_cast<long long>(BOUND)) << path;
    // A quarter of the whole, 16,000,000 bytes, leaves room for what the server had already put
    // into socket buffers when the client stopped.
    EXPECT_LT(sent.load(), WHOLE / 4) << path << ": the download went on past the bound";
  }
  // Exactly the bound is still taken.
  Server exact([&](httplib::Server& s) {
    s.Get("/u.zip", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(archive_bytes(BOUND), "application/zip");
    });
  });
  EXPECT_EQ(download(exact.url("/u.zip"), dest, {}, bounded), dest);
}

}  // namespace
}  // namespace kova
