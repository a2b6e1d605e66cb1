// Speed of the invoice arithmetic the sale screen runs on every keystroke and scan.
#include <benchmark/benchmark.h>

#include <QDateTime>

#include "core/clock.h"
#include "core/invoice_document.h"
#include "rules/pricing.h"
#include "rules/scan.h"

namespace {

// The Json inputs are built once, before the loop, so their construction stays out of the figure.
void BM_calculate_line(benchmark::State& state) {
  kova::Json price = 1234.56, qty = 3, pcs = 5, per_pack = 12, disc = 7.5, amount = 2, extra = 1.5,
             gst = 17, ftax = 3, schedule = "Standard", lock = 900;
  for (auto _ : state) {
    kova::LineResult r = kova::calculate_line(price, qty, pcs, 0, per_pack, disc, amount, extra,
                                              gst, ftax, schedule, lock);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_calculate_line);

// The numbers are handed over as text, one with a thousands comma, so any parsing falls inside the
// timed loop. Fewer arguments are given than in the numeric benchmark, so the difference between
// the two is not the cost of parsing alone.
void BM_calculate_line_text_inputs(benchmark::State& state) {
  kova::Json price = "1,234.56", qty = "3", disc = "7.5", gst = "17";
  for (auto _ : state) {
    kova::LineResult r = kova::calculate_line(price, qty, 0, 0, 1, disc, 0, 0, gst);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_calculate_line_text_inputs);

void BM_to_payload_200_lines(benchmark::State& state) {
  kova::ManualClock clock(QDateTime(QDate(2025, 9, 4), QTime(12, 0)));
  // Declared after the clock it is given, so it is destroyed first and never outlives it.
  kova::ScopedClock scoped(clock);
  kova::InvoiceDocument doc(kova::Json{{"show_gst", true}, {"show_pcs", true}});
  // Ids run from 1 to 200 without repeats, so no two adds name the same product. Index 9, for
  // example, adds id 10 at price 19.25 with disc 4, passing 3 and 0 as the varying arguments.
  for (int i = 0; i < 200; ++i) {
    doc.add_product({{"prod_id", i + 1},
                     {"code", "P" + std::to_string(i)},
                     {"name", "Product number " + std::to_string(i)},
                     {"price", 10.25 + i},
                     {"gst", 17},
                     {"disc", i % 5},
                     {"p_per_pack", 12},
                     {"present_stock", 1000}},
                    1 + i % 7, true, i % 3);
  }
  doc.received_amount = 5000;
  for (auto _ : state) {
    kova::Json payload = doc.to_payload();
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_to_payload_200_lines);

void BM_parse_scan(benchmark::State& state) {
  const char* inputs[] = {"8901234567890", "3*P101", "P101 x 2.5", "BOX12", "12 345", "rice"};
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps over the six inputs, so call 7 reads the first again and the reported time
    // is an average across differing kinds of text, not the cost of one.
    kova::ScanResult r = kova::parse_scan(inputs[i++ % 6]);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_parse_scan);

}  // namespace

BENCHMARK_MAIN();
