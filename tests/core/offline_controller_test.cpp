// The controller's own logic with no server to talk to: numbering, queueing, editing,
// reachability and the push that stops when the server cannot be reached.
#include "core/offline_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>
#include <thread>

#include "api/api_client.h"
#include "core/clock.h"
#include "core/outbox.h"

namespace kova {
namespace {

// Drives an OfflineController over a real Outbox in a temporary folder, with a client whose
// address does not answer and a clock the tests move by hand. A sale goes through queue_invoice,
// which gives it an id and a slip and stores it as a row; the tests then read that row back from
// the outbox. Each test gets its own folder and outbox, and these must be open before anything is
// queued. Slip numbers depend on the clock's date, the terminal code and what the outbox already
// holds.
Json sale(double total = 150.0) {
  return Json{{"saletype", "cash"},
              {"cash_customer_name", "Walk-in"},
              {"products", Json::array({Json{{"code", "P1"}}, Json{{"code", "P2"}}})},
              {"grand_total", total}};
}

// Member order matters: the outbox is built from the folder's path, and use_clock refers to clock,
// so each must come after what it uses. Destruction runs the other way, which ends the clock
// override while the clock still exists.
class OfflineControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(box.open()); }

  QTemporaryDir dir;
  Outbox box{dir.path().toStdString()};
  // Port 1: no test server ever binds it, unlike a freed ephemeral port that a server of a
  // suite running beside this one may take, whose answers would move the slip counter.
  ApiClient client{"http://127.0.0.1:1", 1, 1};
  ManualClock clock{QDateTime(QDate(2025, 9, 4), QTime(10, 30, 15))};
  ScopedClock use_clock{clock};
};

TEST_F(OfflineControllerTest, SlipNumbersCarryTheTerminalCodeAndTheDate) {
  const struct {
    const char* given;
    const char* slip;
  } cases[] = {
      {"b", "OFF-B-250904-1"}, {"", "OFF-A-250904-1"}, {"ABCDEFGHIJ", "OFF-ABCDEFGH-250904-1"}};
  // The code is put in capitals, cut to eight characters, and replaced by A when empty. Nothing is
  // queued here, so each new controller starts again at 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    OfflineController ctl(client, box, c.given);
    EXPECT_EQ(ctl.next_slip_no(), c.slip);
    EXPECT_EQ(build_slip_no(c.given, 1), c.slip);
  }
  // The date is written as yyMMdd and the number is not padded or capped at two digits.
  EXPECT_EQ(build_slip_no("a", 140, QDate(2031, 12, 1)), "OFF-A-311201-140");
}

TEST_F(OfflineControllerTest, ForcedModeKeepsTheTillOffline) {
  OfflineController ctl(client, box);
  EXPECT_FALSE(ctl.offline());
  // note_reachable returns the resulting offline state, not the value passed in, so a reachable
  // report under forced mode still returns true.
  EXPECT_TRUE(ctl.note_reachable(false));
  EXPECT_FALSE(ctl.note_reachable(true));
  ctl.set_forced(true);
  EXPECT_TRUE(ctl.offline());
  EXPECT_TRUE(ctl.note_reachable(true));
  ctl.set_forced(false);
  // The reachable report made while forced does not count once forcing ends; a fresh one is needed
  // to go online.
  EXPECT_TRUE(ctl.offline());  // until the link is reported again
  EXPECT_FALSE(ctl.note_reachable(true));
}

TEST_F(OfflineControllerTest, OnlyNewSalesAndQueuedEditsWorkOffline) {
  const struct {
    const char* action;
    const char* saletype;
    bool allowed;
  } cases[] = {{"create", "cash", true},
               {"create", "credit", true},
               {"create", "cash_return", true},
               {"create", "credit_return", true},
               {"create", "vendor_return", false},
               {"create", "", false},
               {"edit_queued", "", true},
               {"discard_queued", "vendor", true},
               {"edit", "cash", false},
               {"delete", "cash", false},
               {"return_against", "cash_return", false}};
  // For a new sale the sale type decides. For edit_queued and discard_queued it is ignored, which
  // is why an empty type and "vendor" pass there.
  for (const auto& c : cases) {
    EXPECT_EQ(OfflineController::can_do_offline(c.action, c.saletype), c.allowed)
        << c.action << " " << c.saletype;
  }
}

TEST_F(OfflineControllerTest, NumbersFollowTheOutboxAndRestartAfterMidnight) {
  ASSERT_TRUE(box.enqueue("old", "OFF-A-250904-7", "A", "sale", "cash", sale()));
  // Terminal B's 40 must not move terminal A's counter: A continues from its own 7, so
  // prime_sequence returns 8, the next number to issue.
  ASSERT_TRUE(box.enqueue("other", "OFF-B-250904-40", "B", "sale", "cash", sale()));
  OfflineController ctl(client, box);
  EXPECT_EQ(ctl.prime_sequence(), 8);
  EXPECT_EQ(ctl.next_slip_no(), "OFF-A-250904-8");
  EXPECT_EQ(ctl.next_slip_no(), "OFF-A-250904-9");
  // A prime later in the day never lowers the counter below what was issued.
  EXPECT_EQ(ctl.prime_sequence(), 10);
  EXPECT_EQ(ctl.next_slip_no(), "OFF-A-250904-10");

  clock.set(QDateTime(QDate(2025, 9, 4), QTime(23, 59, 59)));
  EXPECT_EQ(ctl.next_slip_no(), "OFF-A-250904-11");
  // One second later it is the next day. The counter restarts at 1 without a new prime, and the
  // changed date keeps the slip distinct from yesterday's.
  clock.advance_secs(1);
  EXPECT_EQ(ctl.next_slip_no(), "OFF-A-250905-1");
  EXPECT_EQ(ctl.next_slip_no(), "OFF-A-250905-2");
}

TEST_F(OfflineControllerTest, ConcurrentCallersNeverGetTheSameNumber) {
  OfflineController ctl(client, box);
  constexpr int THREADS = 6, EACH = 60;
  // The outer vector has its full size before the threads start, and each thread appends only to
  // its own inner vector, so the test needs no lock of its own.
  std::vector<std::vector<std::string>> issued(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < EACH; ++i) {
        issued[t].push_back(ctl.next_slip_no());
        if (i % 10 == 0) ctl.prime_sequence();  // the screen's background prime, racing
      }
    });
  }
  // Joining comes first because the results may be read only after the writers have finished.
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& v : issued) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(THREADS * EACH));
  // 6 x 60 = 360 numbers were issued, so the next must be 361: racing primes may neither repeat a
  // number nor skip one.
  EXPECT_EQ(ctl.next_slip_no(), "OFF-A-250904-" + std::to_string(THREADS * EACH + 1));
}

TEST_F(OfflineControllerTest, QueueingStoresTheWholeSaleUnderItsSlip) {
  OfflineController ctl(client, box, "t2");
  Json payload = sale();
  payload["grand_total"] = "1,250.50";
  const auto [txn, slip] = ctl.queue_invoice(payload, "sale");
  EXPECT_EQ(slip, "OFF-T2-250904-1");
  EXPECT_EQ(txn.size(), 36u);
  EXPECT_EQ(QString::fromStdString(txn).toLower().toStdString(), txn);
  const OutboxRow row = box.get(txn).value();
  EXPECT_EQ(row.status, "pending");
  EXPECT_EQ(row.offline_no, slip);
  EXPECT_EQ(row.terminal, "T2");
  EXPECT_EQ(row.tx, "sale");
  EXPECT_EQ(row.saletype, "cash");
  EXPECT_EQ(row.customer_name, "Walk-in");
  EXPECT_EQ(row.item_count, 2);
  EXPECT_EQ(row.total_amount, 1250.5);
  EXPECT_EQ(row.payload["offline_no"], slip);
  EXPECT_EQ(row.payload["terminal"], "T2");
  EXPECT_EQ(row.payload["sold_at"], "2025-09-04T10:30:15");
  EXPECT_EQ(row.payload["products"], payload["products"]);

  // A given id and slip are kept as they are.
  const auto again = ctl.queue_invoice(sale(), "return", "given-id", "OFF-T2-250904-99");
  EXPECT_EQ(again, std::make_pair(std::string("given-id"), std::string("OFF-T2-250904-99")));
  EXPECT_EQ(box.get("given-id").value().tx, "return");
}

TEST_F(OfflineControllerTest, CustomerNameForListsPrefersTheAccountName) {
  OfflineController ctl(client, box);
  const struct {
    Json fields;
    const char* name;
  } cases[] = {{{{"customer_text", "Acme"}, {"cash_customer_name", "Ali"}}, "Acme"},
               {{{"customer_text", ""}, {"cash_customer_name", "Ali"}}, "Ali"},
               {Json::object(), ""}};
  for (const auto& c : cases) {
    const auto [txn, slip] = ctl.queue_invoice(c.fields, "sale");
    EXPECT_EQ(box.get(txn).value().customer_name, c.name);
    EXPECT_EQ(box.get(txn).value().total_amount, 0.0);
  }
}

TEST_F(OfflineControllerTest, AFailedOutboxWriteReachesTheCaller) {
  OfflineController ctl(client, box);
  // Closing the outbox makes the write fail. The exception tells the caller that the sale was not
  // stored, and after reopening no pending row is found.
  box.close();
  EXPECT_THROW(ctl.queue_invoice(sale(), "sale"), OutboxWriteError);
  ASSERT_TRUE(box.open());
  EXPECT_EQ(box.counts().at("pending"), 0);
}

TEST_F(OfflineControllerTest, QueueingAnIdThatIsAlreadySentIsAnErrorAndKeepsTheSentRow) {
  OfflineController ctl(client, box);
  const auto [txn, slip] = ctl.queue_invoice(sale(100), "sale");
  ASSERT_TRUE(box.mark_sent(txn, 812));
  try {
    ctl.queue_invoice(sale(999), "sale", txn);
    FAIL() << "a second queueing of the same sale was accepted";
  } catch (const OutboxWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("already in the offline queue as slip " + slip),
              std::string::npos)
        << e.what();
  }
  const OutboxRow row = box.get(txn).value();
  EXPECT_EQ(row.status, "sent");
  EXPECT_EQ(row.invoice_no, 812);
  EXPECT_EQ(row.total_amount, 100.0);
  EXPECT_EQ(box.counts().at("pending"), 0);
}

TEST_F(OfflineControllerTest, EditingKeepsIdentitySlipAndTimeOfSale) {
  OfflineController ctl(client, box);
  const auto [txn, slip] = ctl.queue_invoice(sale(100), "sale");
  clock.advance_secs(3600);
  Json edited = sale(300);
  edited["offline_no"] = "OFF-X-000000-1";  // what the screen sends is ignored for these
  edited["sold_at"] = "1999-01-01T00:00:00";
  edited["customer_text"] = "Acme";
  ASSERT_TRUE(ctl.update_queued(txn, edited));
  const OutboxRow row = box.get(txn).value();
  EXPECT_EQ(row.offline_no, slip);
  EXPECT_EQ(row.payload["offline_no"], slip);
  EXPECT_EQ(row.payload["terminal"], "A");
  EXPECT_EQ(row.payload["sold_at"], "2025-09-04T10:30:15");
  EXPECT_EQ(row.total_amount, 300.0);
  EXPECT_EQ(row.customer_name, "Acme");

  ASSERT_TRUE(box.mark_sent(txn, 55));
  EXPECT_FALSE(ctl.update_queued(txn, sale(999)));
  EXPECT_EQ(box.get(txn).value().total_amount, 300.0);
  EXPECT_FALSE(ctl.update_queued("missing", sale()));
}

TEST_F(OfflineControllerTest, PushStopsAtOnceWhenTheServerCannotBeReached) {
  OfflineController ctl(client, box);
  for (int i = 0; i < 3; ++i) ctl.queue_invoice(sale(), "sale");
  std::vector<std::string> messages;
  const PushResult r = ctl.push([&](int i, int n, const std::string& m) {
    messages.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + m);
  });
  EXPECT_EQ(r.summary(), "0 sent, stopped \u2014 server unreachable.");
  EXPECT_EQ(messages, std::vector<std::string>{"1/3 Sending OFF-A-250904-1\u2026"});
  for (const OutboxRow& row : box.pending()) EXPECT_EQ(row.attempts, 0);
  EXPECT_EQ(box.counts().at("pending"), 3);

  ASSERT_TRUE(box.mark_unknown(box.pending().front().client_txn_id, "no reply"));
  const PushResult all = ctl.sync_all();
  EXPECT_TRUE(all.stopped_offline);
  EXPECT_EQ(all.queued, 1);
  const SettleResult settled = ctl.settle_unknown();
  ASSERT_TRUE(settled.error);
  EXPECT_EQ(settled.summary().rfind("Could not check with the server: ", 0), 0u);
  EXPECT_EQ(box.counts().at("unknown"), 1);
}

TEST(OfflineResults, SummariesReadAsTheOperatorSeesThem) {
  // The arguments are queued, sent, failed, unknown and stopped. Zero counts are left out of the
  // text except the sent count, and unknown comes before failed.
  auto push = [](int q, int s, int f, int u, bool stop) {
    PushResult r;
    r.queued = q, r.sent = s, r.failed = f, r.unknown = u, r.stopped_offline = stop;
    return r.summary();
  };
  EXPECT_EQ(push(0, 0, 0, 0, false), "Nothing waiting to send.");
  EXPECT_EQ(push(3, 2, 0, 1, false), "2 sent, 1 need checking.");
  EXPECT_EQ(push(5, 1, 2, 1, true),
            "1 sent, 1 need checking, 2 rejected, stopped \u2014 server unreachable.");
  EXPECT_EQ(push(4, 4, 0, 0, false), "4 sent.");

  SettleResult s;
  EXPECT_EQ(s.summary(), "Nothing to check.");
  s.checked = 3, s.already_saved = 2, s.requeued = 1;
  EXPECT_EQ(s.summary(), "2 already on the server, 1 put back in the queue.");
  // An error replaces the counts in the summary, even though they are still set.
  s.error = "Server is not reachable.";
  EXPECT_EQ(s.summary(), "Could not check with the server: Server is not reachable.");
}

}  // namespace
}  // namespace kova
