// Catalogue sync and its effect on searches, with full-sized rows (about 35 fields):
// - staging alone: 100,000 rows already in memory into a fresh cache and over a live one;
// - a full pull of 100,000 products from the demo server, fresh and replacing;
// - the swap of 100,000 staged rows over 100,000 live ones;
// each with searches running on another thread, reporting rows per second and the longest
// search over the whole run (and over the swap alone).
// - scan -> line against the demo server, with a ping round trip beside it as the floor.
// - KOVA_BENCH_500K=1 adds a 500,000-product pull and search, with peak memory and the
//   cache file's size (run it alone to read the peak: --benchmark_filter=scale).
// Every pull is checked: every product arrived and searches on it give the plain rows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "api/api_client.h"
#include "core/cache.h"
#include "core/repository.h"
#include "core/sync_engine.h"
#include "realistic_catalogue.h"
#include "rules/pricing.h"
#include "support/devserver_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int PRODUCTS = 100000;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * p))];
}

// Searches as an operator types them, one after another, noting when each started and ended.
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

 private:
  static constexpr const char* TERMS[] = {"r",          "ro",       "roy", "royal",       "royal m",
                                          "royal milk", "nestlé 1", "tea", "shan masala", "8961",
                                          "p12",        "milk 1l",  "café"};
  void _loop() {
    // Bounded: a sync that never ends still stops the searcher after 10 minutes.
    const auto until = Clock::now() + std::chrono::minutes(10);
    for (size_t i = 0; !_stop && Clock::now() < until; ++i) {
      const auto s = Clock::now();
      benchmark::DoNotOptimize(_cache.search_products(TERMS[i % std::size(TERMS)]));
      _calls.emplace_back(s, Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  kova::Cache& _cache;
  std::atomic<bool> _stop{false};
  std::vector<std::pair<Clock::time_point, Clock::time_point>> _calls;
  std::thread _thread;
};

const std::vector<kova::Json>& generated_pages() {
  static const std::vector<kova::Json> pages = kova::bench::RealisticCatalogue(11).pages(PRODUCTS);
  return pages;
}

void stage_all(kova::Cache& cache, const std::vector<kova::Json>& pages) {
  cache.begin_product_stage();
  for (const auto& page : pages) cache.stage_products(page);
  cache.commit_product_stage();
}

// Staging alone: rows already in memory, no network. Iteration 1 fills a fresh cache,
// iteration 2 replaces that live catalogue.
void BM_Staging(benchmark::State& state) {
  const auto& pages = generated_pages();
  QTemporaryDir dir;
  kova::Cache cache(dir.path().toStdString());
  cache.open("1:1");
  if (state.range(0) == 1) stage_all(cache, pages);
  for (auto _ : state) {
    Searcher searcher(cache);
    const auto t0 = Clock::now();
    stage_all(cache, pages);
    const auto t1 = Clock::now();
    searcher.stop();
    state.counters["rows_per_s"] = PRODUCTS / (ms_between(t0, t1) / 1000.0);
    state.counters["longest_search_ms"] = searcher.longest_within(t0, t1);
    state.counters["searches"] = static_cast<double>(searcher.calls());
  }
  if (cache.counts()["products"] != PRODUCTS) state.SkipWithError("not every row arrived");
}
BENCHMARK(BM_Staging)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("replacing")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

struct Server {
  kova::test::DevServer server{kova::test::DevServerOptions{PRODUCTS, 500, false, {}}};
  kova::ApiClient client{server.url(), 5, 120};
  Server() { client.login("demo", "demo", 0, 0, false); }
};

Server& server() {
  static Server s;
  return s;
}

// The pulled catalogue is whole and searches on it give the rows of the plain definition.
void check_pulled(benchmark::State& state, kova::Cache& cache, std::int64_t expected) {
  if (cache.counts()["products"] != expected) {
    state.SkipWithError("not every product arrived");
    return;
  }
  for (const char* term : {"r", "ro", "roy", "royal m", "tea 1", "p12", "896", "nestlé 1", "café"})
    if (cache.search_products(term) != cache.search_products_plain(term)) {
      state.SkipWithError("searches on the pulled catalogue differ from the plain definition");
      return;
    }
}

// A full pull from the demo server: fresh (empty cache), then replacing (the same cache).
void BM_FullSync(benchmark::State& state) {
  Server& s = server();
  QTemporaryDir dir;
  kova::Cache cache(dir.path().toStdString());
  cache.open("1:1");
  kova::SyncEngine engine(s.client, cache);
  if (state.range(0) == 1) engine.run(true);
  for (auto _ : state) {
    Searcher searcher(cache);
    const auto t0 = Clock::now();
    const kova::SyncResult r = engine.run(true);
    const auto t1 = Clock::now();
    searcher.stop();
    if (!r.ok()) state.SkipWithError(r.error->c_str());
    state.counters["products"] = static_cast<double>(r.products);
    state.counters["rows_per_s"] = static_cast<double>(r.products) / (ms_between(t0, t1) / 1000.0);
    state.counters["longest_search_ms"] = searcher.longest_within(t0, t1);
    state.counters["searches"] = static_cast<double>(searcher.calls());
    check_pulled(state, cache, PRODUCTS);
  }
}
BENCHMARK(BM_FullSync)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("replacing")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The swap alone: 100,000 staged full-sized rows replace 100,000 live ones while searches go on.
void BM_SwapWait(benchmark::State& state) {
  const auto& pages = generated_pages();
  QTemporaryDir dir;
  kova::Cache cache(dir.path().toStdString());
  cache.open("1:1");
  stage_all(cache, pages);
  for (auto _ : state) {
    cache.begin_product_stage();
    for (const auto& page : pages) cache.stage_products(page);
    Searcher searcher(cache);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = Clock::now();
    cache.commit_product_stage();
    const auto t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    searcher.stop();
    state.counters["swap_ms"] = ms_between(t0, t1);
    state.counters["longest_search_ms"] = searcher.longest_within(t0, t1);
    state.counters["searches"] = static_cast<double>(searcher.calls());
  }
}
BENCHMARK(BM_SwapWait)->Iterations(2)->Unit(benchmark::kMillisecond);

// A barcode scanned at the till becomes a priced line: the server lookup and the line's
// arithmetic, beside a bare ping round trip to the same server.
void BM_ScanToLine(benchmark::State& state) {
  Server& s = server();
  kova::Repository repo(s.client, nullptr);
  std::vector<double> scan, ping;
  size_t lines = 0;
  for (auto _ : state) {
    for (int i = 0; i < 300; ++i) {
      const std::string code = "P" + std::to_string(100 + 1 + (i * 7919) % PRODUCTS);
      auto t0 = Clock::now();
      const kova::Json p = repo.scan_barcode(code);
      const auto line =
          kova::calculate_line(p["price"], 1, 0, 0, p["p_per_pack"], p["disc"], 0, 0, p["gst"],
                               p["f_tax"], p["fbr_sale_type"], p["minimum_rate_lock"]);
      scan.push_back(ms_between(t0, Clock::now()));
      if (line.total > 0) ++lines;
      t0 = Clock::now();
      benchmark::DoNotOptimize(s.client.ping());
      ping.push_back(ms_between(t0, Clock::now()));
    }
  }
  state.counters["scan_median_ms"] = percentile(scan, 0.5);
  state.counters["scan_p95_ms"] = percentile(scan, 0.95);
  state.counters["ping_median_ms"] = percentile(ping, 0.5);
  state.counters["ping_p95_ms"] = percentile(ping, 0.95);
  if (lines != scan.size()) state.SkipWithError("a scanned product gave no priced line");
}
BENCHMARK(BM_ScanToLine)->Iterations(1)->Unit(benchmark::kMillisecond);

// 500,000 products from the demo server, then searches as typed on them.
void BM_Scale(benchmark::State& state) {
  constexpr int BIG = 500000;
  kova::test::DevServer big(kova::test::DevServerOptions{BIG, 500, false, {}});
  kova::ApiClient client(big.url(), 5, 120);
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
    if (!r.ok()) state.SkipWithError(r.error->c_str());
    state.counters["products"] = static_cast<double>(r.products);
    state.counters["rows_per_s"] = static_cast<double>(r.products) / (ms_between(t0, t1) / 1000.0);
    state.counters["longest_search_ms"] = searcher.longest_within(t0, t1);
    state.counters["searches"] = static_cast<double>(searcher.calls());
    check_pulled(state, cache, BIG);
  }
  std::vector<double> ms;
  for (const char* term :
       {"r",      "ro",          "roy",    "royal",  "royal m",  "royal milk", "shan",
        "shan m", "shan masala", "p1",     "p12",    "p123",     "896",        "8961",
        "tea",    "tea 1",       "tea 1l", "nestlé", "nestlé 1", "cotton"}) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(cache.search_products(term));
    ms.push_back(ms_between(t0, Clock::now()));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["search_median_ms"] = percentile(ms, 0.5);
  state.counters["search_max_ms"] = percentile(ms, 1.0);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["cache_file_mb"] =
      static_cast<double>(QFileInfo(QString::fromStdString(cache.path())).size()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("KOVA_BENCH_500K"))
    benchmark::RegisterBenchmark("scale/500k", BM_Scale)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
