// The restaurant screen as a waiter drives it, offscreen, on a 5,000-item menu kept in
// the catalogue cache with the till offline: adding an item to a 50-line cart (the cart
// and totals redrawn), and switching category (cards read from the cache and drawn).
// Reports median, 99th percentile and worst per operation, wall and this thread's CPU.
// Also: the restaurant store's calls as the screen makes them (read the floor, queue an
// action, mark it, read the order back) while a 100,000-product catalogue is staged and
// swapped in the same folder: the longest call, which must stay under a frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "api/api_client.h"
#include "core/cache.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/repository.h"
#include "core/serial_lane.h"
#include "realistic_catalogue.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"

namespace {

constexpr int MENU_ITEMS = 5000;
constexpr int CATEGORIES = 12;

const char* const DISHES[] = {
    "Chicken Karahi",  "Mutton Handi", "Daal Makhni",  "Beef Nihari",   "Chicken Tikka",
    "Seekh Kabab",     "Garlic Naan",  "Raita",        "Mint Lemonade", "Gulab Jamun",
    "Chicken Biryani", "Fish Fry",     "Palak Paneer", "Chapli Kabab",  "Kheer"};
const char* const PORTIONS[] = {"Half", "Full", "Family", "Single", "Double"};

struct Till {
  QTemporaryDir dir;
  std::unique_ptr<kova::ApiClient> client;
  std::unique_ptr<kova::Cache> cache;
  std::unique_ptr<kova::Outbox> outbox;
  std::unique_ptr<kova::OfflineController> controller;
  std::unique_ptr<kova::Repository> repository;
  std::unique_ptr<kova::restaurant::RestaurantWindow> window;

  Till() {
    client = std::make_unique<kova::ApiClient>("http://127.0.0.1:9", 1, 1);
    cache = std::make_unique<kova::Cache>(dir.path().toStdString());
    cache->open("1:1");
    kova::Json cats = kova::Json::array();
    for (int c = 1; c <= CATEGORIES; ++c)
      cats.push_back({{"t_id", c}, {"name", "Kitchen " + std::to_string(c)}});
    cache->replace_categories(cats);
    cache->begin_product_stage();
    kova::Json page = kova::Json::array();
    for (int id = 1; id <= MENU_ITEMS; ++id) {
      const std::string name =
          std::string(DISHES[id % 15]) + " " + PORTIONS[id % 5] + " #" + std::to_string(id);
      page.push_back({{"prod_id", id},
                      {"code", "M" + std::to_string(id)},
                      {"name", name},
                      {"price", 150 + (id * 37) % 2400},
                      {"category_id", 1 + id % CATEGORIES}});
      if (page.size() == 500) {
        cache->stage_products(page);
        page = kova::Json::array();
      }
    }
    cache->stage_products(page);
    cache->commit_product_stage();
    outbox = std::make_unique<kova::Outbox>(dir.path().toStdString());
    outbox->open();
    controller = std::make_unique<kova::OfflineController>(*client, *outbox, "A");
    controller->note_reachable(false);
    repository = std::make_unique<kova::Repository>(*client, cache.get());
    window = std::make_unique<kova::restaurant::RestaurantWindow>(*repository, kova::Json::object(),
                                                                  controller.get());
    window->override_screen_area({1366, 768});
    window->resize(1366, 736);
    window->show();
    settle();
    window->set_mode("takeaway");
    settle();
  }

  void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

std::unique_ptr<Till> the_till;

Till& till() {
  if (!the_till) the_till = std::make_unique<Till>();
  return *the_till;
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

struct Samples {
  std::vector<double> wall, cpu;
  template <class Fn>
  void time(Fn fn) {
    const double c0 = thread_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(thread_cpu_ms() - c0);
  }
  void report(benchmark::State& state) {
    auto stats = [&state](std::vector<double> ms, const std::string& kind) {
      std::sort(ms.begin(), ms.end());
      state.counters[kind + "_median_ms"] = ms[ms.size() / 2];
      state.counters[kind + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
      state.counters[kind + "_max_ms"] = ms.back();
    };
    state.counters["samples"] = static_cast<double>(wall.size());
    stats(wall, "wall");
    stats(cpu, "cpu");
  }
};

kova::Json dish(int id) {
  return {{"prod_id", id},
          {"name", std::string(DISHES[id % 15]) + " #" + std::to_string(id)},
          {"price", 450}};
}

void BM_AddItemTo50LineCart(benchmark::State& state) {
  Till& t = till();
  auto& w = *t.window;
  w.clear_order_context();
  for (int id = 1; id <= 50; ++id) w.add_product_to_cart(dish(id), 1, 450, false);
  t.settle();
  Samples samples;
  int next = 1000;
  for (auto _ : state) {
    samples.time([&] { w.add_product_to_cart(dish(++next), 1, 450, false); });
    if (w.cart().size() != 51 ||
        w.build_order_payload("save_open")["totals"]["sub_total"] != 51 * 450) {
      state.SkipWithError("the added line or its totals are wrong");
      break;
    }
    // Back to 50 lines through the line's own remove button (not timed).
    // (the cells of a redrawn row are replaced, so the last button is the last row's)
    w.findChildren<QPushButton*>("restaurantRemoveButton").back()->click();
    t.settle();
  }
  samples.report(state);
}
BENCHMARK(BM_AddItemTo50LineCart)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_SwitchCategoryFromCache(benchmark::State& state) {
  Till& t = till();
  auto* list = t.window->findChild<QListWidget*>("restaurantCategories");
  Samples samples;
  int row = 0;
  for (auto _ : state) {
    row = row % CATEGORIES + 1;
    samples.time([&] { list->setCurrentRow(row); });
    const auto cards = t.window->findChildren<QPushButton*>("restaurantProductCard");
    const long long shown =
        std::count_if(cards.begin(), cards.end(), [](QPushButton* b) { return !b->isHidden(); });
    if (shown != 150 ||
        t.window->category_id() != list->item(row)->data(Qt::UserRole).toLongLong()) {
      state.SkipWithError("the category's cards were not shown");
      break;
    }
    t.settle();
  }
  samples.report(state);
}
BENCHMARK(BM_SwitchCategoryFromCache)->Iterations(60)->Unit(benchmark::kMillisecond);

double percentile_of(std::vector<double> ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * p))];
}

// One round of what the screen asks of the store when a waiter queues a KOT offline, as the
// screen asks it: reads straight from the store, writes posted to the store lane. Each
// call's time on the screen's thread is noted on its own, reads apart from writes; how
// long a write takes to be in the store (synced to disk) is noted as its landing time.
struct StoreTimes {
  std::vector<double> reads, writes;
  std::mutex landed_lock;
  std::vector<double> landed;
};

void store_round(kova::restaurant::RestaurantStore& store, kova::SerialLane& lane, int n,
                 StoreTimes& times) {
  const std::string id = "bench-" + std::to_string(n);
  const std::string ref = "ref-" + std::to_string(n % 40);
  kova::Json payload = {{"local_ref", ref},
                        {"client_ref", ref},
                        {"mode", "dining"},
                        {"table_id", 1 + n % 30},
                        {"items", kova::Json::array()}};
  for (int i = 0; i < 12; ++i)
    payload["items"].push_back(
        {{"id", 100 + i}, {"name", dish(100 + i)["name"]}, {"qty", 1 + i % 3}, {"rate", 450}});
  using Clock = std::chrono::steady_clock;
  const auto ms_since = [](Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  const auto timed = [&](std::vector<double>& into, auto&& call) {
    const auto t0 = Clock::now();
    call();
    into.push_back(ms_since(t0));
  };
  const auto write = [&](std::function<void()> w) {
    timed(times.writes, [&] {
      lane.post([&times, ms_since, w = std::move(w), t0 = Clock::now()] {
        w();
        std::lock_guard<std::mutex> hold(times.landed_lock);
        times.landed.push_back(ms_since(t0));
      });
    });
  };
  timed(times.reads, [&] { benchmark::DoNotOptimize(store.restaurant_tables()); });
  write([&store, id, payload] { store.queue_restaurant_action(id, "kot", "dining", payload); });
  write([&store, ref, payload] {
    store.save_restaurant_order_snapshot(payload, 0, ref, "pending", "pending");
  });
  write([&store, id] { store.mark_restaurant_action(id, "sent"); });
  timed(times.reads, [&] { benchmark::DoNotOptimize(store.restaurant_order_by_local_ref(ref)); });
  timed(times.reads, [&] { benchmark::DoNotOptimize(store.restaurant_sync_count()); });
}

void BM_RestaurantStoreDuringCatalogueSwap(benchmark::State& state) {
  static const std::vector<kova::Json> pages = kova::bench::RealisticCatalogue(11).pages(100000);
  for (auto _ : state) {
    QTemporaryDir dir;
    kova::Cache cache(dir.path().toStdString());
    cache.open("1:1");
    kova::restaurant::RestaurantStore store(dir.path().toStdString());
    if (!store.open("1:1")) {
      state.SkipWithError("the restaurant store did not open");
      return;
    }
    std::vector<kova::Json> floor;
    for (int t = 1; t <= 30; ++t) floor.push_back({{"id", t}, {"name", "T" + std::to_string(t)}});
    store.replace_restaurant_tables(floor);
    // A live catalogue first, so the pull below replaces one, as on a busy evening.
    cache.begin_product_stage();
    for (const auto& page : pages) cache.stage_products(page);
    cache.commit_product_stage();
    const std::int64_t products = cache.counts()["products"];

    std::atomic<bool> stop{false};
    StoreTimes times;
    kova::SerialLane lane;
    int rounds = 0;
    std::thread waiter([&] {
      // Bounded: at most 20,000 rounds or 5 minutes, whatever the catalogue does.
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
      while (!stop && rounds < 20000 && std::chrono::steady_clock::now() < until) {
        store_round(store, lane, rounds++, times);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    // The printing workers write kitchen tickets down meanwhile; a read made while one of
    // them syncs is timed on its own (it must not wait for that write).
    std::thread printer([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
      for (int n = 0; !stop && n < 20000 && std::chrono::steady_clock::now() < until; ++n) {
        const std::int64_t job = store.add_restaurant_print_job(
            "local:print-" + std::to_string(n), 0, "kot", {{"print_text", std::string(600, 'x')}});
        store.mark_restaurant_print_job(job, "sent");
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
    const auto t0 = std::chrono::steady_clock::now();
    cache.begin_product_stage();
    for (const auto& page : pages) cache.stage_products(page);
    cache.commit_product_stage();
    const double pull_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    stop = true;
    waiter.join();
    printer.join();
    lane.drain();

    // The result is checked: every action queued is there, and the catalogue is whole.
    if (static_cast<int>(store.queued_actions("sent").size()) != rounds ||
        times.landed.size() != times.writes.size() || products < 90000 ||
        cache.counts()["products"] != products) {
      state.SkipWithError("an action or a product is missing");
      return;
    }
    const auto& reads = times.reads;
    const auto& writes = times.writes;
    state.counters["store_reads"] = static_cast<double>(reads.size());
    state.counters["read_median_ms"] = percentile_of(reads, 0.5);
    state.counters["read_p99_ms"] = percentile_of(reads, 0.99);
    state.counters["read_max_ms"] = percentile_of(reads, 1.0);
    state.counters["store_writes"] = static_cast<double>(writes.size());
    state.counters["write_median_ms"] = percentile_of(writes, 0.5);
    state.counters["write_p99_ms"] = percentile_of(writes, 0.99);
    state.counters["write_max_ms"] = percentile_of(writes, 1.0);
    // Not on the screen's thread: from posting a write to its being in the store.
    state.counters["landed_median_ms"] = percentile_of(times.landed, 0.5);
    state.counters["landed_p99_ms"] = percentile_of(times.landed, 0.99);
    state.counters["landed_max_ms"] = percentile_of(times.landed, 1.0);
    state.counters["pull_and_swap_ms"] = pull_ms;
  }
}
BENCHMARK(BM_RestaurantStoreDuringCatalogueSwap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  the_till.reset();  // the window goes before the application object
  return 0;
}
