// The demo server on loopback: invoice saves per second (each with a fresh transaction
// id), replayed saves per second, and catalogue sync pages (500 products) per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "api/api_client.h"
#include "core/uuid.h"
#include "rules/pricing.h"
#include "support/devserver_process.h"

namespace {

// Times an API client against a live demo server, using one ready-made sale. Building the fixture
// starts the server, logs in, fetches four products by barcode and prices them locally into a cash
// invoice. The benchmarks share that server, login and sale through fixture(): two post the sale
// and differ in where its transaction id comes from, and the third reads product pages. The server
// must stay declared before the client, which needs its URL when constructed.
struct Fixture {
  kova::test::DevServer server{kova::test::DevServerOptions{5000, 200, false, {}}};
  kova::ApiClient client{server.url()};
  kova::Json sale;
  Fixture() {
    client.login("demo", "demo", 0, 0, false);
    kova::Json items = kova::Json::array();
    for (const char* code : {"P103", "P118", "P124", "P160"}) {
      const kova::Json p =
          client.get("products/barcode",
                     {{"code", code}, {"rate_type", "local_sale"}, {"list_rate_mode", "0"}});
      kova::Json item = {{"id", p["id"]},     {"code", p["code"]},
                         {"name", p["name"]}, {"qty", 3},
                         {"pcs", 0},          {"bonus", 0},
                         {"bags_qty", 0},     {"price", p["price"]},
                         {"gst", p["gst"]},   {"f_tax", p["f_tax"]},
                         {"disc", p["disc"]}, {"to", 0},
                         {"extra_disc", 0},   {"p_per_pack", p["p_per_pack"]}};
      // The quantity 3 is written both here and in the item's qty. Change them together, or the
      // total will not belong to the quantity sent.
      const auto line = kova::calculate_line(item["price"], 3, 0, 0, item["p_per_pack"],
                                             item["disc"], 0, 0, item["gst"], item["f_tax"],
                                             p["fbr_sale_type"], p["minimum_rate_lock"]);
      item["disc"] = line.disc_percent;
      item["total"] = line.total;
      items.push_back(item);
    }
    const auto t = kova::calculate_invoice(items);
    sale = {{"saletype", "cash"},
            {"customer", 0},
            {"products", items},
            {"sub_total", t.sub_total},
            {"flat_discount", 0},
            {"transport_charges", 0},
            {"other_charges", 0},
            {"flat_sale_tax", 0},
            {"grand_total", t.grand_total},
            {"bank_payments", kova::Json::array()},
            {"total_received_all", 0}};
  }
};

// The local static is built on the first call, before any timed loop, and kept until exit, so
// repeated runs of a benchmark reuse one server.
Fixture& fixture() {
  static Fixture f;
  return f;
}

std::string txn() { return kova::new_uuid(); }

void BM_SaveInvoice(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.client.post(
        "invoice/save", {{"sale", f.sale}, {"client_txn_id", txn()}, {"confirm_duplicate", true}}));
  }
  state.counters["saves/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is used because this thread mostly waits for the server; CPU time would leave that
// wait out and inflate the rate.
BENCHMARK(BM_SaveInvoice)->UseRealTime()->MinTime(3.0);

void BM_ReplayedSave(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string id = txn();
  // This untimed save uses the id first, so even the first timed post is a repeat.
  f.client.post("invoice/save",
                {{"sale", f.sale}, {"client_txn_id", id}, {"confirm_duplicate", true}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.client.post(
        "invoice/save", {{"sale", f.sale}, {"client_txn_id", id}, {"confirm_duplicate", true}}));
  }
  state.counters["replays/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayedSave)->UseRealTime()->MinTime(2.0);

void BM_SyncProductPage(benchmark::State& state) {
  Fixture& f = fixture();
  long long cursor = 0;
  for (auto _ : state) {
    const kova::Json page =
        f.client.get("sync/products", {{"cursor", std::to_string(cursor)}, {"limit", "500"}});
    // After the last page the cursor returns to 0, so the loop can run for as many passes as the
    // timing needs.
    cursor = page["done"].get<bool>() ? 0 : page["next_cursor"].get<long long>();
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows/s"] = benchmark::Counter(500.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SyncProductPage)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
