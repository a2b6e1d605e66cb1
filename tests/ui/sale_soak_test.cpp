// Many sales scanned and rung up by keys through the window while the demo server misbehaves at
// random: late replies past the read time-out, replies dropped after the invoice was saved, gateway
// error pages, the server going away and coming back. At the end every sale is on the
// server exactly once. Seeded and replayable: KOVA_SOAK_SEED picks the run, KOVA_SOAK_SALES
// the number of sales (200 by default).
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "sale_flow_fixture.h"
#include "ui/sale/checkout_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_sessions.h"

namespace kova::test {
namespace {

using SaleSoak = SaleFlowTest;

int env_int(const char* name, int fallback) {
  const QByteArray value = qgetenv(name);
  bool ok = false;
  const int n = value.toInt(&ok);
  return ok && n > 0 ? n : fallback;
}

TEST_F(SaleSoak, EverySaleReachesTheServerExactlyOnceWhateverTheNetworkDoes) {
  const int sales = env_int("KOVA_SOAK_SALES", 200);
  // A hard bound, inside the test runner's 10 minutes: 2 s a sale, at least 3 minutes.
  const long long budget_ms = std::max(180000LL, sales * 2000LL);
  const unsigned seed = static_cast<unsigned>(env_int("KOVA_SOAK_SEED", 2026));
  std::mt19937 rng(seed);
  open_window(1.0);
  const std::size_t before = server->invoices().size();
  double expected_total = 0;
  bool down = false;
  QElapsedTimer clock;
  clock.start();

  for (int n = 0; n < sales; ++n) {
    ASSERT_LT(clock.elapsed(), budget_ms)
        << "soak over its time budget at sale " << n << " (seed " << seed << ")";
    const int fault = static_cast<int>(rng() % 10);
    if (fault == 0)
      server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 1.4}, {"count", 1}}}});
    if (fault == 1) server->control({{"drop_after_save", 1}});
    if (fault == 2) server->control({{"error_pages", {{"status", 502}, {"count", 1}}}});
    if (fault == 3) {
      down = !down;
      server->control({{"down", down}});
    }
    std::vector<std::string> codes(1 + rng() % 3);
    for (std::string& code : codes) code = products[rng() % products.size()];
    add_codes(codes);  // by keys; looked up on the server, or in the cache while it is away
    expected_total += window->invoice().totals.grand_total;
    settle();
    QTest::keyClick(window->parts().entry->scan, Qt::Key_End);
    settle();
    if (qobject_cast<CheckoutDialog*>(modal())) {
      QWidget* received = QApplication::focusWidget();
      QTest::keyClicks(
          received,
          std::to_string(static_cast<long long>(window->invoice().totals.grand_total)).c_str());
      QTest::keyClick(received, Qt::Key_Return);
      settle();
    }
    for (int attempt = 0; window->invoice().has_content(); ++attempt) {
      ASSERT_LT(attempt, 40) << "sale " << n << " never saved (seed " << seed << ")";
      wait_for([&] { return box() || !window->invoice().has_content(); }, 6000);
      if (!window->invoice().has_content()) break;
      if (QMessageBox* b = box()) {
        const QString title = b->windowTitle();
        answer(title == "Possible duplicate" || title == "Confirm");
        continue;
      }
      settle();
      QTest::mouseClick(window->parts().footer->save, Qt::LeftButton);
    }
    // Two sales in three go straight on to the next customer while this one is still
    // being saved (the screen is free at once); the third waits for its answer.
    if (rng() % 3 == 0) wait_for([&] { return !box() && window->tasks().live_count() == 0; }, 3000);
    while (box()) answer(true);
  }

  server->control({{"clear", true}});
  server->control({{"down", false}});
  ASSERT_TRUE(wait_for(
      [&] {
        while (box()) answer(true);
        if (window->sale_sessions().waiting() > 0) window->sale_sessions().retry_waiting();
        return window->sale_sessions().in_flight() == 0 && window->sale_sessions().waiting() == 0;
      },
      60000))
      << "sales still in flight (seed " << seed << ")";
  window->tasks().wait(10000);
  offline->note_reachable(true);
  for (int round = 0; round < 3; ++round) {
    offline->settle_unknown();
    offline->sync_all();
  }
  const auto counts = offline->outbox().counts();
  auto count = [&counts](const char* key) { return counts.count(key) ? counts.at(key) : 0; };
  EXPECT_EQ(count("pending"), 0);
  EXPECT_EQ(count("unknown"), 0);
  EXPECT_EQ(count("failed"), 0);
  const Json invoices = server->invoices();
  ASSERT_EQ(invoices.size(), before + static_cast<std::size_t>(sales)) << "seed " << seed;
  double saved_total = 0;
  std::set<std::string> ids;
  for (std::size_t i = before; i < invoices.size(); ++i) {
    saved_total += invoices[i].value("grand_total", 0.0);
    ids.insert(invoices[i].value("client_txn_id", std::string()));
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(sales));
  EXPECT_NEAR(saved_total, expected_total, 0.01 * sales);
  std::printf("soak: %d sales, seed %u, %lld ms, %lld queued offline\n", sales, seed,
              static_cast<long long>(clock.elapsed()), static_cast<long long>(count("sent")));
}

}  // namespace
}  // namespace kova::test
