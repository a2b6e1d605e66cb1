// A full catalogue sync of 100,000 products from the demo server (rows per second), with
// a search running alongside on another thread: the longest any search waited during the
// whole sync, and during the swap of the stage into the product table alone.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "api/api_client.h"
#include "core/cache.h"
#include "core/sync_engine.h"
#include "support/devserver_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int PRODUCTS = 100000;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Searches as an operator would, one after another, noting when each started and ended.
class Searcher {
 public:
  explicit Searcher(kova::Cache& cache) : _cache(cache), _thread([this] { _loop(); }) {}
  ~Searcher() { stop(); }
  void stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
  }
  // The longest search that overlapped [from, to].
  double longest_within(Clock::time_point from, Clock::time_point to) const {
    double worst = 0;
    for (const auto& [s, e] : _calls)
      if (e >= from && s <= to) worst = std::max(worst, ms_between(s, e));
    return worst;
  }
  size_t calls() const { return _calls.size(); }
  // KOVA_BENCH_SLOWEST=1: the slowest searches, their terms and when they started.
  void print_slowest(Clock::time_point origin) const {
    if (!std::getenv("KOVA_BENCH_SLOWEST")) return;
    std::vector<size_t> order(_calls.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto took = [this](size_t i) { return ms_between(_calls[i].first, _calls[i].second); };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return took(a) > took(b); });
    for (size_t k = 0; k < 8 && k < order.size(); ++k)
      std::fprintf(stderr, "%8.1f ms  [%s] at %.0f ms\n", took(order[k]), TERMS[order[k] % 6],
                   ms_between(origin, _calls[order[k]].first));
  }

 private:
  static constexpr const char* TERMS[] = {"p1", "milk", "chips masala", "nestle 1l", "tea", "P10"};
  void _loop() {
    for (size_t i = 0; !_stop; ++i) {
      const auto s = Clock::now();
      benchmark::DoNotOptimize(_cache.search_products(TERMS[i % 6]));
      _calls.emplace_back(s, Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  kova::Cache& _cache;
  std::atomic<bool> _stop{false};
  std::vector<std::pair<Clock::time_point, Clock::time_point>> _calls;
  std::thread _thread;
};

void BM_FullSync(benchmark::State& state) {
  kova::test::DevServer server(kova::test::DevServerOptions{PRODUCTS, 500, false, {}});
  kova::ApiClient client(server.url(), 5, 120);
  client.login("demo", "demo", 0, 0, false);
  QTemporaryDir dir;
  kova::Cache cache(dir.path().toStdString());
  cache.open("1:1");
  kova::SyncEngine engine(client, cache);
  for (auto _ : state) {
    Searcher searcher(cache);
    const auto t0 = Clock::now();
    const kova::SyncResult r = engine.run(true);
    const auto t1 = Clock::now();
    searcher.stop();
    searcher.print_slowest(t0);
    if (!r.ok()) state.SkipWithError(r.error->c_str());
    state.counters["products"] = static_cast<double>(r.products);
    state.counters["rows_per_s"] = r.products / (ms_between(t0, t1) / 1000.0);
    state.counters["longest_search_ms"] = searcher.longest_within(t0, t1);
    state.counters["searches"] = static_cast<double>(searcher.calls());
  }
}

// The swap alone: 100,000 staged rows replace 100,000 live ones while searches go on.
void BM_SwapWait(benchmark::State& state) {
  QTemporaryDir dir;
  kova::Cache cache(dir.path().toStdString());
  cache.open("1:1");
  auto stage = [&cache](int salt) {
    cache.begin_product_stage();
    kova::Json page = kova::Json::array();
    for (int id = 1; id <= PRODUCTS; ++id) {
      page.push_back({{"prod_id", id},
                      {"code", "P" + std::to_string(id + salt)},
                      {"name", "Product " + std::to_string(id * 7919 % PRODUCTS) + " milk chips masala"},
                      {"price", id % 500}});
      if (page.size() == 500) {
        cache.stage_products(page);
        page = kova::Json::array();
      }
    }
  };
  stage(0);
  cache.commit_product_stage();
  int salt = 1;
  for (auto _ : state) {
    stage(salt++);
    Searcher searcher(cache);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = Clock::now();
    cache.commit_product_stage();
    const auto t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    searcher.stop();
    state.counters["swap_ms"] = ms_between(t0, t1);
    state.counters["longest_search_ms"] = searcher.longest_within(t0, t1);
  }
}

BENCHMARK(BM_FullSync)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapWait)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
