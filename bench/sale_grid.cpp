// Speed of the sale screen's grid: one cell edited on a 200-line invoice (re-pricing, the
// totals and the footer refresh, through the real window), and the model's data() for a
// visible page of rows. Reports median, p99 and worst per operation, in microseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <vector>

#include "api/api_client.h"
#include "core/draft_store.h"
#include "core/repository.h"
#include "rules/number_format.h"
#include "support/loopback_port.h"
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
  add_lines(w.document, 200);
  w.model.refresh();
  const int qty = w.model.column_index("qty");
  std::vector<double> us;
  int i = 0;
  for (auto _ : state) {
    const int row = (i * 37) % 200;
    const QString value = QString::number(2 + (i % 9));
    const auto start = Clock::now();
    w.model.setData(w.model.index(row, qty), value);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    ++i;
  }
  // The footer shows the document's figure after the last edit.
  const std::string shown = w.footer->grand_total->text().toStdString();
  if (shown != kova::format_grouped(static_cast<double>(w.document.totals.grand_total), 0))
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
  const int roles[] = {Qt::DisplayRole, Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::BackgroundRole,
                       Qt::ToolTipRole};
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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
