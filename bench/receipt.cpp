// Building a whole ESC/POS sale receipt: a 100-line invoice with a logo converted on
// every print, as the till does it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include "printing/receipt_builder.h"

namespace {

// Values cycle with the index so neighbouring lines differ: index 7 gives qty 3, pcs 1, p_per_pack
// 12, price 107.5, fbr_mrp 127 and total 322.5, while every fourth line from index 0 has a zero
// fbr_mrp. The grand total and the amount received are constants, whatever the line count.
kova::Json invoice(int lines) {
  kova::Json products = kova::Json::array();
  for (int i = 0; i < lines; ++i) {
    products.push_back(
        {{"code", "P" + std::to_string(i)},
         {"name", "Product number " + std::to_string(i) + " family pack extra large"},
         {"qty", 1 + i % 5},
         {"pcs", i % 3},
         {"p_per_pack", i % 2 ? 12 : 1},
         {"price", 100.5 + i},
         {"fbr_mrp", i % 4 ? 120.0 + i : 0.0},
         {"total", (100.5 + i) * (1 + i % 5)}});
  }
  return {{"invoice_no", "INV-000123"},  {"saletype", "cash"},   {"sold_at", "2026-09-08T16:08:55"},
          {"customer_text", "Walk-in"},  {"products", products}, {"grand_total", 99999.5},
          {"total_received_all", 100000}};
}

void BM_BuildReceipt100LinesWithLogo(benchmark::State& state) {
  QTemporaryDir dir;
  QImage logo(600, 300, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so the fill is what makes the margin around the
  // pattern transparent.
  logo.fill(qRgba(0, 0, 0, 0));
  for (int y = 50; y < 250; ++y)
    for (int x = 40; x < 560; ++x)
      logo.setPixel(x, y, qRgba((x * 7) % 256, (y * 3) % 256, 90, 255));
  // The file lasts as long as dir, which outlives the timing loop, so every iteration can open it.
  const std::string path = dir.filePath("logo.png").toStdString();
  logo.save(QString::fromStdString(path));
  const kova::Json payload = invoice(100);
  const kova::Json settings = {{"show_mrp_on_invoice", true}, {"business_name", "Kova Mart"}};
  const int width = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kova::build_receipt(payload, nullptr, settings, width, path));
  }
}
// Each Arg reaches the body as state.range(0) and becomes the receipt width.
BENCHMARK(BM_BuildReceipt100LinesWithLogo)->Arg(48)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_BuildReceipt100LinesNoLogo(benchmark::State& state) {
  const kova::Json payload = invoice(100);
  for (auto _ : state) {
    // Settings are null here too, so the gap to the logo run at width 48 includes whatever those
    // two settings change.
    benchmark::DoNotOptimize(kova::build_receipt(payload, nullptr, nullptr, 48, std::string()));
  }
}
BENCHMARK(BM_BuildReceipt100LinesNoLogo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
