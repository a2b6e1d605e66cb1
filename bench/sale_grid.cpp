// Speed of the sale screen's grid: one cell edited on a 200-line invoice (re-pricing, the
// totals and the footer refresh, through the real window), and the model's data() for a
// visible page of rows; and opening the window on a 100,000-product catalogue. Reports
// median, p99 and worst per operation, in microseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <vector>

#include "api/api_client.h"
#include "core/cache.h"
#include "core/draft_store.h"
#include "core/repository.h"
#include "rules/number_format.h"
#include "support/loopback_port.h"
#include "support/sale_screen_probe.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_footer.h"

namespace {

using Clock = std::chrono::steady_clock;

void add_lines(kova::InvoiceDocument& doc, int count) {
  for (int i = 0; i < count; ++i) {
    doc.add_product({{"prod_id", i + 1},
                     {"code", "P" + std::to_string(1000 + i)},
                     {"name", "Product number " + std::to_string(i) + " with a longer name"},
                     {"price", 10.25 + i},
                     {"disc", i % 5},
                     {"gst", 17},
                     {"p_per_pack", 12},
                     {"present_stock", 1000}},
                    1 + i % 7);
  }
}

void report(benchmark::State& state, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["worst_us"] = us.back();
}

// A window over a server that is not there: the bench measures the screen, not the wire.
struct Screen {
  Screen()
      : client(kova::test::closed_url(), 1, 1),
        repo(client, nullptr),
        drafts(dir.path().toStdString()),
        window(repo, kova::Json::object(), &drafts) {}
  QTemporaryDir dir;
  kova::ApiClient client;
  kova::Repository repo;
  kova::DraftStore drafts;
  kova::MainWindow window;
};

void BM_edit_one_cell_200_lines(benchmark::State& state) {
  Screen screen;
  kova::MainWindow& w = screen.window;
  add_lines(kova::SaleScreenProbe::document(w), 200);
  kova::SaleScreenProbe::model(w).refresh();
  const int qty = w.grid_model().column_index("qty");
  std::vector<double> us;
  int i = 0;
  for (auto _ : state) {
    const int row = (i * 37) % 200;
    const QString value = QString::number(2 + (i % 9));
    const auto start = Clock::now();
    kova::SaleScreenProbe::model(w).setData(w.grid_model().index(row, qty), value);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    ++i;
  }
  // The footer shows the document's figure after the last edit.
  const std::string shown = w.parts().footer->grand_total->text().toStdString();
  if (shown != kova::format_grouped(static_cast<double>(w.invoice().totals.grand_total), 0))
    state.SkipWithError("footer does not show the invoice's grand total");
  report(state, us);
}
BENCHMARK(BM_edit_one_cell_200_lines)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_model_data_visible_page(benchmark::State& state) {
  kova::InvoiceDocument doc(kova::Json::object(), {"custom_rate_allow", "show_stock_in_sale"});
  add_lines(doc, 200);
  kova::ItemTableModel model(doc);
  const int rows = 20;  // a page of the grid at 28 px rows
  const int columns = model.columnCount();
  const int roles[] = {Qt::DisplayRole, Qt::TextAlignmentRole, Qt::ForegroundRole,
                       Qt::BackgroundRole, Qt::ToolTipRole};
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        for (int role : roles) {
          QVariant v = model.data(model.index(100 + r, c), role);
          benchmark::DoNotOptimize(v);
        }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  if (model.data(model.index(100, model.column_index("code"))).toString() != "P1100")
    state.SkipWithError("wrong row shown");
  report(state, us);
}
BENCHMARK(BM_model_data_visible_page)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Sign-in to a usable window on a shop's full catalogue: the window is built, shown and
// its first turn of the event loop has run (background lookups may still be on their way).
void BM_open_window_100k_catalogue(benchmark::State& state) {
  static QTemporaryDir dir;
  static kova::Cache cache(dir.path().toStdString());
  static bool filled = false;
  if (!filled) {
    cache.open("1:1");
    cache.begin_product_stage();
    for (int start = 0; start < 100000; start += 1000) {
      kova::Json page = kova::Json::array();
      for (int i = start; i < start + 1000; ++i)
        page.push_back(
            {{"prod_id", i + 1},
             {"code", std::to_string(8901234500000LL + i * 7)},
             {"name", "Brand " + std::to_string(i % 400) + " item " + std::to_string(i) + " 500g"},
             {"price", 10 + i % 900},
             {"present_stock", i % 50}});
      cache.stage_products(page);
    }
    cache.commit_product_stage();
    filled = true;
  }
  if (cache.counts()["products"] != 100000) state.SkipWithError("catalogue not filled");
  kova::ApiClient client(kova::test::closed_url(), 1, 1);
  kova::Repository repo(client, &cache);
  QTemporaryDir drafts_dir;
  kova::DraftStore drafts(drafts_dir.path().toStdString());
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      kova::MainWindow window(repo, kova::Json::object(), &drafts);
      window.resize(1366, 768);
      window.show();
      QApplication::processEvents();
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (!window.parts().entry->scan->hasFocus() && QApplication::focusWidget() != nullptr)
        state.SkipWithError("the barcode box does not have the focus");
    }
    QApplication::processEvents();
  }
  report(state, us);
}
BENCHMARK(BM_open_window_100k_catalogue)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
