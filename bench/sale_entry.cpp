// Speed of the sale screen's entry: a code scanned into the barcode box until its line is
// priced and in the grid's model, against the demo server on loopback and from the
// catalogue cache with the server stopped; and the product search dialog's first page
// from a 200,000-product cache once its debounce has fired (the query and the table).
// Reports median, p95, p99 and worst per operation, in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

#include "api/api_client.h"
#include "api/http_transport.h"
#include "core/cache.h"
#include "core/draft_store.h"
#include "core/repository.h"
#include "core/settings.h"
#include "core/sync_engine.h"
#include "core/task_runner.h"
#include "support/devserver_process.h"
#include "support/loopback_port.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_sessions.h"
#include "ui/search/product_picker.h"
#include "ui/search/search_sources.h"

namespace {

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](int percent) {
    return ms[std::min(ms.size() - 1, ms.size() * static_cast<std::size_t>(percent) / 100)];
  };
  state.counters["median_ms"] = at(50);
  state.counters["p95_ms"] = at(95);
  state.counters["p99_ms"] = at(99);
  state.counters["worst_ms"] = ms.back();
}

// A scanner's codes come a second or more apart: between two, the window paints the
// last line and goes idle. Not timed.
void let_window_idle() {
  const auto until = Clock::now() + std::chrono::milliseconds(40);
  while (Clock::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Scans codes P101.. one after another into a real window; each is timed from Enter to
// the moment its line is priced in the grid's model (the model's reset that shows it),
// from an idle window. Painting the line comes after and is not part of the figure.
void scan_codes(benchmark::State& state, kova::MainWindow& w) {
  std::vector<double> ms;
  std::size_t lines = 0;
  double units = 0;
  std::optional<Clock::time_point> landed;
  const QMetaObject::Connection hook =
      QObject::connect(&w.grid_model(), &QAbstractItemModel::modelReset, [&] {
        if (!landed &&
            (w.invoice().totals.total_units != units || w.invoice().rows.size() != lines))
          landed = Clock::now();
      });
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    let_window_idle();
    state.ResumeTiming();
    const std::string code = "P" + std::to_string(101 + (i % 150));
    lines = w.invoice().rows.size();
    units = w.invoice().totals.total_units;
    landed.reset();
    w.parts().entry->scan->setText(QString::fromStdString(code));
    const auto start = Clock::now();
    w.scan_entered();
    while (!landed) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
      if (Clock::now() - start > std::chrono::seconds(5)) {
        state.SkipWithError(("no line for " + code).c_str());
        QObject::disconnect(hook);
        return;
      }
    }
    ms.push_back(std::chrono::duration<double, std::milli>(*landed - start).count());
    const kova::InvoiceRow& row = w.invoice().rows.front();
    if (row.code != code || row.total <= 0 ||
        w.grid_model().rowCount() != static_cast<int>(w.invoice().rows.size())) {
      state.SkipWithError(("line for " + code + " not priced in the grid").c_str());
      QObject::disconnect(hook);
      return;
    }
    ++i;
  }
  QObject::disconnect(hook);
  report(state, ms);
}

struct Till {
  explicit Till(kova::test::DevServer& server) : client(server.url(), 2, 10) {
    client.login("demo", "demo");
    cache = std::make_unique<kova::Cache>(dir.path().toStdString());
    cache->open("1:1");
    kova::SyncEngine(client, *cache).run(true);
    repo = std::make_unique<kova::Repository>(client, cache.get());
    repo->bootstrap();
    drafts = std::make_unique<kova::DraftStore>(dir.path().toStdString());
    window = std::make_unique<kova::MainWindow>(*repo, client.session_info(), drafts.get());
    window->resize(1366, 768);
    window->show();
    for (int k = 0; k < 50; ++k) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ~Till() {
    window.reset();
    kova::TaskRunner::wait_for_orphans(15000);  // jobs the window left still use the repository
    repo.reset();
    cache->close();
  }
  QTemporaryDir dir;
  kova::ApiClient client;
  std::unique_ptr<kova::Cache> cache;
  std::unique_ptr<kova::Repository> repo;
  std::unique_ptr<kova::DraftStore> drafts;
  std::unique_ptr<kova::MainWindow> window;
};

void BM_scan_to_grid_online(benchmark::State& state) {
  kova::test::DevServer server;
  Till till(server);
  scan_codes(state, *till.window);
  if (till.repo->last_lookup_was_cached()) state.SkipWithError("answered from the cache");
}
BENCHMARK(BM_scan_to_grid_online)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_scan_to_grid_from_cache(benchmark::State& state) {
  kova::test::DevServer server;
  Till till(server);
  server.stop();
  scan_codes(state, *till.window);
  if (!till.repo->last_lookup_was_cached()) state.SkipWithError("not answered from the cache");
}
BENCHMARK(BM_scan_to_grid_from_cache)->Iterations(100)->Unit(benchmark::kMillisecond);

// A 200,000-product cache with realistic names.
struct BigCatalogue {
  BigCatalogue() : client(kova::test::closed_url(), 1, 1) {
    const std::vector<std::string> brands = {"Nestle",    "Olpers", "Shan",   "National",   "Knorr",
                                             "Lays",      "Tapal",  "Lipton", "Dalda",      "Sufi",
                                             "Mitchells", "Lux",    "Surf",   "Peek Freans"};
    const std::vector<std::string> kinds = {"Milk", "Tea",   "Rice",   "Biscuits", "Oil",
                                            "Soap", "Flour", "Sugar",  "Ketchup",  "Noodles",
                                            "Jam",  "Juice", "Masala", "Salt",     "Shampoo"};
    const std::vector<std::string> sizes = {"250g", "500g", "1kg", "1L", "1.5L",
                                            "100g", "50g",  "2kg", "x12"};
    std::mt19937 rng(7);
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    cache = std::make_unique<kova::Cache>(dir.path().toStdString());
    cache->open("1:1");
    cache->begin_product_stage();
    kova::Json page = kova::Json::array();
    for (int id = 1; id <= 200000; ++id) {
      page.push_back({{"prod_id", id},
                      {"code", "P" + std::to_string(100000 + id)},
                      {"barcode", std::to_string(8960000000000LL + id)},
                      {"name", pick(brands) + " " + pick(kinds) + " " + pick(sizes) + " #" +
                                   std::to_string(id)},
                      {"l_sale_price", 50 + id % 900},
                      {"p_per_pack", 1 + id % 3 * 5},
                      {"present_stock", id % 400}});
      if (page.size() == 1000) {
        cache->stage_products(page);
        page = kova::Json::array();
      }
    }
    cache->commit_product_stage();
    repo = std::make_unique<kova::Repository>(client, cache.get());
  }
  QTemporaryDir dir;
  kova::ApiClient client;
  std::unique_ptr<kova::Cache> cache;
  std::unique_ptr<kova::Repository> repo;
};

void BM_product_dialog_first_page_200k(benchmark::State& state) {
  BigCatalogue catalogue;
  kova::TaskRunner runner;
  const std::vector<QString> terms = {
      "nestle milk", "tea",          "lipton", "surf 1kg", "peek biscuits",
      "shan masala", "dalda oil 1l", "rice",   "sufi",     "knorr noodles x12"};
  kova::ProductPicker dialog(runner, kova::product_search(*catalogue.repo, "local_sale", 25),
                             kova::PickerScreen::sale);
  dialog.show();
  // The first page is in when the table's first row is picked out, the last step of filling
  // it; painting the dialog comes after and is not part of the figure.
  std::optional<Clock::time_point> landed;
  QObject::connect(dialog.table(), &QTableWidget::currentCellChanged, [&](int row) {
    if (!landed && row == 0) landed = Clock::now();
  });
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    let_window_idle();  // a cashier types, then waits for the pause: the dialog is idle
    dialog.table()->setCurrentCell(-1, -1);
    state.ResumeTiming();
    const QString term = terms[static_cast<std::size_t>(i) % terms.size()];
    {
      const QSignalBlocker quiet(dialog.search_box());  // no debounce timer: time the query itself
      dialog.search_box()->setText(term);
    }
    landed.reset();
    const auto start = Clock::now();
    dialog.refresh();
    while (!landed || !dialog.status_line()->text().endsWith("result(s)")) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
      if (Clock::now() - start > std::chrono::seconds(5)) {
        state.SkipWithError(("no first row for " + term.toStdString()).c_str());
        return;
      }
    }
    ms.push_back(std::chrono::duration<double, std::milli>(*landed - start).count());
    if (dialog.results().empty()) {
      state.SkipWithError(("no rows for " + term.toStdString()).c_str());
      return;
    }
    ++i;
  }
  report(state, ms);
}
BENCHMARK(BM_product_dialog_first_page_200k)->Iterations(60)->Unit(benchmark::kMillisecond);

// Checkout accepted → the screen holds an empty invoice ready for the next scan, while the
// server takes 2 s over every save: the cashier never waits for it. After the timing every
// sale's save is checked to have ended saved (none left waiting, held or refused).
void BM_checkout_to_next_sale_slow_server(benchmark::State& state) {
  kova::test::DevServerOptions options;
  options.enable_faults = true;
  kova::test::DevServer server(options);
  Till till(server);
  kova::MainWindow& w = *till.window;
  {
    kova::HttpTransport http;
    kova::HttpRequest r;
    r.method = "POST";
    r.url = server.url() + "/__control__/";
    r.has_body = true;
    r.body = R"({"delay": {"path": "invoice/save", "seconds": 2, "count": -1}})";
    r.content_type = "application/json";
    if (http.send(r).status != 200) {
      state.SkipWithError("the demo server took no fault switch");
      return;
    }
  }
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A product the shop has in stock (a sale beyond stock stops at a question).
    do {
      w.new_invoice();
      w.parts().entry->scan->setText(
          QString::fromStdString("P" + std::to_string(101 + (i++ % 150))));
      w.scan_entered();
      while (!w.invoice().has_content()) QApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (!w.invoice().warnings().empty() && i < 2000);
    let_window_idle();
    state.ResumeTiming();
    const auto start = Clock::now();
    w.save_invoice();  // what an accepted checkout calls
    const bool ready = !w.invoice().has_content() && w.parts().entry->scan->hasFocus();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!ready) {
      static std::string why;
      why = std::string("the screen was not ready for the next sale (lines left: ") +
            (w.invoice().has_content() ? "yes" : "no") +
            ", scan box focused: " + (w.parts().entry->scan->hasFocus() ? "yes" : "no") +
            ", question: " +
            (QApplication::activeModalWidget()
                 ? QApplication::activeModalWidget()->windowTitle().toStdString()
                 : std::string("none")) +
            ")";
      state.SkipWithError(why.c_str());
      break;
    }
  }
  report(state, ms);
  // Every sale reaches the server once the slow answers have come.
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (w.sale_sessions().in_flight() > 0 && Clock::now() < until)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  if (w.sale_sessions().in_flight() > 0) state.SkipWithError("sales still in flight after 2 min");
  if (w.sale_sessions().waiting() > 0) state.SkipWithError("a sale was not saved");
  state.counters["sales"] = static_cast<double>(ms.size());
}
BENCHMARK(BM_checkout_to_next_sale_slow_server)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  {
    // Receipts go to a file, as a printer that is always ready.
    kova::Settings printing;
    printing["printer_type"] = "file";
    printing["printer_address"] = config.filePath("receipts.bin").toStdString();
    printing.save();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
