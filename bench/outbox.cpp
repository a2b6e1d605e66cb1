// How fast the till queues a sale with every write flushed to disk (synchronous FULL), and
// how long the outbox takes to push 500 queued sales to the demo server on loopback.
#include "core/outbox.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "api/api_client.h"
#include "core/offline_controller.h"
#include "rules/pricing.h"
#include "support/devserver_process.h"
#include "support/loopback_port.h"

namespace {

using namespace kova;

// A sale of one to three lines priced the way the server checks it.
Json priced_sale(const std::vector<Json>& products, int n) {
  Json rows = Json::array();
  for (int k = 0; k < 1 + n % 3; ++k) {
    // The products list must not be empty, since its size is the divisor. With 50 products, n = 5
    // gives three lines, from products 35, 38 and 41, with quantities 2, 3 and 4.
    const Json& p = products[static_cast<size_t>(n * 7 + k * 3) % products.size()];
    const int qty = 1 + (n + k) % 4;
    const double price = price_for_rate(p, "local_sale", false, qty);
    // Pack size is 1, and discount and taxes are 0, whatever the product holds; only its sale type
    // and minimum rate lock are passed on.
    const LineResult line =
        calculate_line(price, qty, 0, 0, 1, 0, 0, 0, 0, 0, p.value("fbr_sale_type", Json("")),
                       p.value("minimum_rate_lock", Json(0)));
    rows.push_back(line_to_payload(Json{{"id", p.value("prod_id", Json(0))},
                                        {"code", p.value("code", Json(""))},
                                        {"name", p.value("name", Json(""))},
                                        {"qty", qty},
                                        {"price", price},
                                        {"total", line.total}}));
  }
  const InvoiceTotals t = calculate_invoice(rows);
  return Json{{"saletype", "cash"},
              {"cash_customer_name", "Walk-in"},
              {"products", rows},
              {"sub_total", t.sub_total},
              {"grand_total", t.grand_total},
              {"received_amount", t.grand_total}};
}

void BM_QueueInvoice(benchmark::State& state) {
  QTemporaryDir dir;
  Outbox box(dir.path().toStdString());
  if (!box.open()) {
    state.SkipWithError("outbox did not open");
    return;
  }
  ApiClient client(kova::test::closed_url(), 1, 1);
  OfflineController ctl(client, box, "B");
  ctl.prime_sequence();
  // This sale is queued but never pushed here, so its figures need not agree: three lines of
  // 416.67 make 1250.01, against a grand total of 1250.
  Json sale = {{"saletype", "cash"},
               {"cash_customer_name", "Walk-in"},
               {"products", Json::array()},
               {"grand_total", 1250}};
  for (int i = 0; i < 3; ++i) {
    sale["products"].push_back(Json{{"id", i + 1},
                                    {"code", "P" + std::to_string(i)},
                                    {"name", "Product"},
                                    {"qty", 1},
                                    {"price", 416.67},
                                    {"total", 416.67}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(ctl.queue_invoice(sale, "sale"));
  state.SetItemsProcessed(state.iterations());
}
// Wall time counts the wait for the disk flush, which CPU time would miss.
BENCHMARK(BM_QueueInvoice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Push500(benchmark::State& state) {
  kova::test::DevServerOptions options;
  options.seed_products = 50;
  options.seed_customers = 5;
  kova::test::DevServer server(options);
  ApiClient client(server.url(), 5, 20);
  client.login("demo", "demo", 0, 0, false);
  std::vector<Json> products;
  for (const Json& p : client.sync_products(0, 50).value("results", Json::array()))
    products.push_back(p);
  // The counter runs on across passes: the second pass starts at sale 500, not 0.
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass gets an empty outbox, so exactly 500 sales are waiting when the push starts. The
    // order of declaration matters: the controller goes first at the end of the pass, then the
    // outbox, then the folder holding its files.
    auto dir = std::make_unique<QTemporaryDir>();
    auto box = std::make_unique<Outbox>(dir->path().toStdString());
    box->open();
    OfflineController ctl(client, *box, "P");
    for (int i = 0; i < 500; ++i) ctl.queue_invoice(priced_sale(products, n++), "sale");
    state.ResumeTiming();
    const PushResult r = ctl.push({}, 500);
    // A partial push would look faster than it is, so anything other than 500 sent ends the
    // benchmark with the push summary as its error.
    if (r.sent != 500) state.SkipWithError(r.summary().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
// The pass count is fixed because the paused queueing does not count towards the library's minimum
// time, and each extra pass costs another 500 flushed writes.
BENCHMARK(BM_Push500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
