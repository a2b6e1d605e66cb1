// Cost of one ping round trip to a loopback server through the full client (envelope,
// cookie jar, pooled connection), and of one offline password check (meant to be slow).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <thread>

#include "api/api_client.h"
#include "core/session_cache.h"

namespace {

class PingServer {
 public:
  PingServer() {
    _server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "csrftoken=t; Path=/");
      res.set_content(R"({"ok": true, "data": {"pong": true}})", "application/json");
    });
    _server.set_tcp_nodelay(true);  // headers and body leave without waiting for an ack
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~PingServer() {
    _server.stop();
    _thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }

 private:
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
};

void BM_PingRoundTrip(benchmark::State& state) {
  PingServer server;
  kova::ApiClient client(server.url(), 2, 5);
  for (auto _ : state) benchmark::DoNotOptimize(client.ping());
}
BENCHMARK(BM_PingRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_SessionCacheVerify(benchmark::State& state) {
  QTemporaryDir dir;
  kova::SessionCache cache(dir.path().toStdString());
  cache.save("ann", "correct horse", {{"username", "ann"}});
  for (auto _ : state) benchmark::DoNotOptimize(cache.verify("ann", "correct horse"));
}
BENCHMARK(BM_SessionCacheVerify)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
