// Speed of the cash-up: the X report over a shift of 5,000 sales (cash and card, change,
// splits, credit, returns, offline sales pushed later and a few discarded), checked against
// the figure summed while the shift was rung up, and the same report as printer bytes.
// Reports median, p99 and worst, in milliseconds; one frame is 16.7 ms.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/till_journal.h"
#include "printing/cashup_escpos.h"

namespace {

using namespace kova;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t CASH = 1;
constexpr std::int64_t CARD = 7;
constexpr std::int64_t WALLET = 9;
constexpr int SALES = 5000;

struct Shift {
  QTemporaryDir dir;
  std::unique_ptr<TillJournal> journal;
  TillAccounts accounts{CASH, {{CASH, "Cash"}, {CARD, "Card"}, {WALLET, "Wallet"}}};
  std::int64_t cash = 0;  // expected in the drawer, summed by hand as the sales go in
  std::int64_t card = 0;
  int sales = 0, returns = 0, discarded = 0;
};

// The shift is rung up once for every benchmark (each recorded sale is flushed to disk).
Shift& shift() {
  static Shift* s = [] {
    auto* s = new Shift;
    s->journal = std::make_unique<TillJournal>(
        TillJournal::file_for(s->dir.path().toStdString(), "1", "1", "K"));
    if (!s->journal->open() || !s->journal->open_shift("amna", 500000).ok) return s;
    s->cash = 500000;
    for (int i = 0; i < SALES; ++i) {
      const double total = 50 + (i * 37) % 4000 + (i % 4) * 0.25;
      const std::int64_t cents = to_cents(total);
      const std::string txn = "t" + std::to_string(i);
      const bool ret = i % 25 == 0;
      Json entries = Json::array();
      std::string type = ret ? "cash_return" : "cash";
      if (i % 7 == 0 && !ret) {  // split: half card, the rest cash
        const double half = std::floor(total / 2);
        entries = {{{"bank_id", CARD}, {"amount", half}},
                   {{"bank_id", CASH}, {"amount", total - half}}};
        s->card += to_cents(half);
        s->cash += cents - to_cents(half);
      } else if (i % 11 == 0 && !ret) {  // credit with a cash deposit of up to 100
        type = "credit";
        entries = {{{"bank_id", CASH}, {"amount", std::min(100.0, total)}}};
        s->cash += std::min<std::int64_t>(10000, cents);
      } else if (i % 5 == 0) {  // on the card or the wallet
        entries = {{{"bank_id", i % 2 ? CARD : WALLET}, {"amount", total}}};
        if (i % 2) s->card += ret ? -cents : cents;
      } else if (!ret) {  // cash, rounded up to the next 500 and change given
        const double handed = std::ceil(total / 500) * 500;
        entries = {{{"bank_id", 0}, {"amount", handed}}};
        s->cash += cents;
      } else {
        s->cash -= cents;
      }
      const Json payload = {{"saletype", type}, {"grand_total", total}, {"bank_payments", entries}};
      const bool offline = i % 9 == 0;
      const JournalSale sale = journal_sale_from_payload(
          payload, txn, ret ? "return" : "sale", CASH, offline ? 0 : 1000 + i,
          offline ? "OFF-K-260101-" + std::to_string(i) : "");
      s->journal->record_sale(sale);
      if (offline && i % 2 == 0) s->journal->mark_pushed(txn, 1000 + i);
      (ret ? s->returns : s->sales) += 1;
    }
    // Three queued sales taken out of the outbox: counted, but not money.
    for (int i : {9, 27, 45}) {
      const JournalSale gone = *s->journal->sale("t" + std::to_string(i));
      for (const auto& [account, amount] : gone.payments) {
        if (account == CASH) s->cash -= amount;
        if (account == CARD) s->card -= amount;
      }
      s->cash += gone.change;
      s->journal->mark_discarded("t" + std::to_string(i));
      s->sales -= 1;
      s->discarded += 1;
    }
    s->journal->paid_in(100000, "Change from the bank", "amna");
    s->journal->paid_out(2550, "Milk", "amna");
    s->cash += 100000 - 2550;
    return s;
  }();
  return *s;
}

void report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["worst_ms"] = ms.back();
}

bool checks(benchmark::State& state, const std::optional<CashupReport>& r, const Shift& s) {
  if (!r) {
    state.SkipWithError("no X report");
    return false;
  }
  std::int64_t card = 0;
  for (const auto& a : r->accounts)
    if (a.account_id == CARD) card = a.expected;
  if (r->cash()->expected != s.cash || card != s.card || r->sales != s.sales ||
      r->returns != s.returns || r->discarded != s.discarded || !r->complete()) {
    std::fprintf(stderr, "cash %lld/%lld card %lld/%lld sales %d/%d returns %d/%d gone %d/%d\n",
                 static_cast<long long>(r->cash()->expected), static_cast<long long>(s.cash),
                 static_cast<long long>(card), static_cast<long long>(s.card), r->sales, s.sales,
                 r->returns, s.returns, r->discarded, s.discarded);
    state.SkipWithError("the X report does not match the shift as rung up");
    return false;
  }
  return true;
}

void BM_x_report_5000_sales(benchmark::State& state) {
  Shift& s = shift();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto r = s.journal->x_report(s.accounts, "amna");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!checks(state, r, s)) return;
  }
  report(state, ms);
}
BENCHMARK(BM_x_report_5000_sales)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_x_report_printed_5000_sales(benchmark::State& state) {
  Shift& s = shift();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto r = s.journal->x_report(s.accounts, "amna");
    const std::string bytes = r ? build_cashup_escpos(*r, 48) : std::string();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!checks(state, r, s)) return;
    benchmark::DoNotOptimize(bytes);
  }
  report(state, ms);
}
BENCHMARK(BM_x_report_printed_5000_sales)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
