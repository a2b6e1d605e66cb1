// A few hundred sales queued offline are drained while the network misbehaves at random:
// replies later than the client waits, saves committed and then the connection dropped,
// gateway error pages, the server refusing connections or restarting. The timer's push,
// the window's buttons and the operator's retries run as the sale screen would run them.
// In the end every sale is on the server exactly once and every row carries its number.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "core/offline_controller.h"
#include "core/outbox.h"
#include "offline_test_server.h"

namespace kova {
namespace {

// An environment value wins over a random seed; text that does not start with a number reads as 0,
// which is still a fixed seed. The seed settles the sequence of draws but not the timing of the
// threads, so a replay may interleave differently.
unsigned test_seed() {
  if (const char* s = std::getenv("KOVA_TEST_SEED"))
    return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  return std::random_device{}();
}

TEST(OfflineExactlyOnce, EverySaleLandsOnceWhateverTheNetworkDoes) {
  const unsigned seed = test_seed();
  std::cout << "seed " << seed << " (replay with KOVA_TEST_SEED=" << seed << ")" << std::endl;
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  test::OfflineTestServer server(30);
  auto client = server.client(/*request_timeout=*/0.5, /*connect_timeout=*/1.0);
  QTemporaryDir dir;
  Outbox box(dir.path().toStdString());
  ASSERT_TRUE(box.open());
  OfflineController ctl(*client, box, "X");
  ctl.note_reachable(false);

  constexpr int SALES = 150;
  constexpr int MAX_FAULT_ROUNDS = 40;
  constexpr int MAX_ROUNDS = 160;
  const auto fault_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  std::map<std::string, std::string> slip_of;
  for (int i = 0; i < SALES; ++i) {
    const auto [txn, slip] = ctl.queue_invoice(server.sale(i), "sale");
    slip_of[txn] = slip;
  }
  ASSERT_EQ(slip_of.size(), static_cast<size_t>(SALES));

  // The sale screen's timer pushes on its own thread while the window's buttons are pressed.
  std::atomic<bool> stop{false};
  std::atomic<int> timer_pushes{0};
  std::atomic<int> needs_checking{0}, rejected{0};
  auto progress = [&](int, int, const std::string& message) {
    if (message.find("needs checking") != std::string::npos) ++needs_checking;
    if (message.find("rejected") != std::string::npos) ++rejected;
  };
  // Small batches, so that the queue drains while the faults are still switched on.
  std::thread timer([&] {
    while (!stop) {
      ctl.push(progress, 2);
      ++timer_pushes;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  });

  std::map<std::string, int> faults, actions;
  int operator_retries = 0, restarts = 0;
  auto operator_acts = [&] {
    for (const OutboxRow& row : box.by_status(Outbox::FAILED)) {
      ++operator_retries;
      const std::string txn = row.client_txn_id;
      if (pick(2)) {
        ctl.sync_one(txn);  // per-row sync
      } else {
        box.requeue(txn);  // "Try again": goes with the next push
      }
    }
  };

  int round = 0, fault_rounds = 0;
  bool faulty = true;
  for (; round < MAX_ROUNDS && std::chrono::steady_clock::now() < deadline; ++round) {
    if (faulty && (round >= MAX_FAULT_ROUNDS || std::chrono::steady_clock::now() > fault_deadline ||
                   box.counts().at(Outbox::PENDING) == 0)) {
      faulty = false;
      fault_rounds = round;
      server.control({{"clear", true}, {"down", false}});
    }
    if (!faulty && box.needs_attention() == 0) break;
    bool bring_back = false;
    if (faulty) {
      const int n = 1 + pick(3);
      switch (pick(8)) {
        case 0:
          faults["late reply after the save"]++;
          server.control({{"delay", {{"path", "invoice/save"}, {"seconds", 0.8}, {"count", n}}}});
          break;
        case 1:
          faults["late start of the save"]++;
          server.control(
              {{"delay",
                {{"path", "invoice/save"}, {"seconds", 0.8}, {"count", 1}, {"before", true}}}});
          break;
        case 2:
          faults["connection dropped after the save"]++;
          server.control({{"drop_after_save", n}});
          break;
        case 3: {
          const int statuses[] = {502, 503, 504, 520, 524};
          faults["gateway error page"]++;
          server.control(
              {{"error_pages", {{"path", ""}, {"status", statuses[pick(5)]}, {"count", n}}}});
          break;
        }
        case 4:
          faults["server error page on save"]++;
          server.control(
              {{"error_pages", {{"path", "invoice/save"}, {"status", 500}, {"count", 1}}}});
          break;
        case 5:
          faults["late lookup"]++;
          server.control({{"delay", {{"path", "offline/lookup"}, {"seconds", 0.8}, {"count", 1}}}});
          break;
        case 6:
          faults["server down"]++;
          server.control({{"down", true}});
          bring_back = true;
          break;
        case 7:
          if (restarts < 1) {
            faults["server restarted"]++;
            ++restarts;
            server.restart();
          }
          break;
      }
    }
    switch (pick(faulty ? 4 : 2)) {
      case 0:
        actions["push"]++;
        ctl.push(progress, faulty ? 1 + pick(10) : 200);
        break;
      case 1:
        actions["sync_all"]++;
        ctl.sync_all(progress, faulty ? 1 + pick(10) : 1000);
        break;
      case 2:
        actions["settle_unknown"]++;
        ctl.settle_unknown();
        break;
      case 3: {
        actions["sync_one"]++;
        const auto rows = box.unsent(50);
        if (!rows.empty())
          ctl.sync_one(
              rows[static_cast<size_t>(pick(static_cast<int>(rows.size())))].client_txn_id);
        break;
      }
    }
    if (bring_back) server.control({{"down", false}});
    if (!faulty || pick(3) == 0) operator_acts();
  }
  stop = true;
  timer.join();

  std::cout << "rounds " << round << " (" << fault_rounds << " with faults), timer pushes "
            << timer_pushes << ", rows that needed checking " << needs_checking << ", rejected "
            << rejected << ", operator retries " << operator_retries << std::endl;
  for (const auto& [what, n] : faults) std::cout << "  fault: " << what << " x" << n << std::endl;
  for (const auto& [what, n] : actions) std::cout << "  action: " << what << " x" << n << std::endl;

  const auto counts = box.counts();
  EXPECT_EQ(counts.at("sent"), SALES) << "seed " << seed;
  EXPECT_EQ(counts.at("pending"), 0);
  EXPECT_EQ(counts.at("unknown"), 0);
  EXPECT_EQ(counts.at("failed"), 0);

  std::map<std::string, std::vector<Json>> landed;
  int replays = 0;
  for (const Json& inv : server.invoices()) {
    landed[inv.value("client_txn_id", "")].push_back(inv);
    replays += inv.value("replays", 0);
  }
  std::cout << "server: " << landed.size() << " transaction ids, " << replays << " replayed saves"
            << std::endl;
  EXPECT_EQ(landed.size(), static_cast<size_t>(SALES))
      << "the server holds sales that were never queued";
  for (const auto& [txn, slip] : slip_of) {
    const auto it = landed.find(txn);
    ASSERT_TRUE(it != landed.end()) << slip << " never reached the server (seed " << seed << ")";
    ASSERT_EQ(it->second.size(), 1u)
        << slip << " is on the server " << it->second.size() << " times";
    const Json& inv = it->second.front();
    const OutboxRow row = box.get(txn).value();
    EXPECT_EQ(row.status, "sent") << slip;
    EXPECT_GT(row.invoice_no, 0) << slip;
    EXPECT_EQ(row.invoice_no, inv["invoice_no"]) << slip;
    EXPECT_EQ(inv["offline_no"], slip);
  }
}

}  // namespace
}  // namespace kova
