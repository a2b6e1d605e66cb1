/*
 * Drives an Outbox, a queue of offline sales kept in a SQLite file, through its public calls and
 * checks what comes back. Sales enter as pending through add(), the mark_ calls move them to sent,
 * unknown or failed, and requeue() brings the last two back to pending. The getters, lists and
 * counts then show the result. Where a state cannot be reached through those calls, such as a
 * cut-off payload or a foreign status, raw_exec() writes it into the same file.
 */
#include "core/outbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <thread>

#include "core/clock.h"
#include "core/sqlite_db.h"

namespace kova {
namespace {

// GoogleTest builds a new fixture for each test, so a test starts with an empty folder and its own
// open store, and no rows carry over.
class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(box.open()) << box.last_error();
  }

  // The total goes both into the payload and into the amount argument, so the two agree when a row
  // is read back. The result of enqueue is passed on, which lets a test expect a refusal.
  bool add(const std::string& id, const std::string& slip, double total = 10.0) {
    return box.enqueue(id, slip, "A", "sale", "cash",
                       Json{{"grand_total", total}, {"products", Json::array()}}, "Walk-in", 1,
                       total);
  }

  // An id without a row gives the status of a default OutboxRow instead of throwing.
  std::string status(const std::string& id) { return box.get(id).value_or(OutboxRow{}).status; }

  // Writes straight into the file, as a damaged or old database would hold it.
  void raw_exec(const std::string& sql) {
    // A second connection to the file, closed at the end of the call while the box may stay open.
    // A failed ASSERT here leaves this helper only; the calling test runs on.
    SqliteDb db;
    ASSERT_TRUE(db.open(box.path()));
    ASSERT_TRUE(db.exec(sql)) << db.last_error();
  }

  // Must stay above box: members are built in order and box reads this path, and they are
  // destroyed in reverse, so the store goes before its folder is deleted.
  QTemporaryDir dir;
  Outbox box{dir.path().toStdString()};
};

TEST_F(OutboxTest, ClosedStoreGivesEmptyResultsAndRefusesWrites) {
  Outbox missing(dir.path().toStdString() + "/no/such/folder");
  EXPECT_FALSE(missing.open());
  // Shares the folder of the fixture's box, so its refusals come from not having been opened and
  // not from a bad path.
  Outbox never_opened(dir.path().toStdString());
  box.close();
  for (Outbox* b : {&missing, &never_opened, &box}) {
    EXPECT_FALSE(b->is_open());
    EXPECT_FALSE(b->enqueue("t1", "OFF-A-250904-1", "A", "sale", "cash", Json::object()));
    EXPECT_FALSE(b->update_payload("t1", Json::object()));
    EXPECT_FALSE(b->discard("t1"));
    EXPECT_FALSE(b->mark_sent("t1", 5));
    EXPECT_FALSE(b->mark_failed("t1", "x"));
    EXPECT_FALSE(b->mark_unknown("t1", "x"));
    EXPECT_FALSE(b->requeue("t1"));
    EXPECT_FALSE(b->set_meta("k", "v"));
    EXPECT_FALSE(b->purge_old_sent());
    EXPECT_EQ(b->get_meta("k", "dflt"), "dflt");
    EXPECT_TRUE(b->pending().empty());
    EXPECT_TRUE(b->recent().empty());
    EXPECT_TRUE(b->unsent().empty());
    EXPECT_FALSE(b->get("t1"));
    // Even a closed store reports the four statuses at zero, so a caller may look one up without
    // checking that it is there.
    const std::map<std::string, std::int64_t> zero{
        {"pending", 0}, {"sent", 0}, {"unknown", 0}, {"failed", 0}};
    EXPECT_EQ(b->counts(), zero);
    EXPECT_EQ(b->pending_total(), 0.0);
    EXPECT_EQ(b->max_seq_for("OFF-A-"), 0);
  }
}

TEST_F(OutboxTest, FileThatIsNotADatabaseDoesNotOpen) {
  box.close();
  QFile f(QString::fromStdString(box.path()));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The content must be non-empty: SQLite takes an empty file for a new database, while these
  // bytes lack its header.
  f.write(QByteArray(4096, 'x'));
  f.close();
  EXPECT_FALSE(box.open());
  EXPECT_FALSE(box.is_open());
  EXPECT_FALSE(add("t1", "OFF-A-250904-1"));
}

TEST_F(OutboxTest, RowsSurviveReopenInWalMode) {
  ASSERT_TRUE(add("t1", "OFF-A-250904-1", 120.5));
  ASSERT_TRUE(box.set_meta("k", Json{{"a", 1}}));
  box.close();
  ASSERT_TRUE(box.open());
  const auto row = box.get("t1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, "pending");
  EXPECT_EQ(row->offline_no, "OFF-A-250904-1");
  EXPECT_EQ(row->total_amount, 120.5);
  EXPECT_EQ(row->payload["grand_total"], 120.5);
  EXPECT_EQ(row->attempts, 0);
  EXPECT_EQ(row->invoice_no, 0);
  EXPECT_EQ(row->last_error, "");
  // The value went in as Json and comes back as its compact text.
  EXPECT_EQ(box.get_meta("k"), R"({"a":1})");
  EXPECT_FALSE(box.get_meta("missing"));

  // WAL mode is a lasting property of the database file, so it can be read through a second
  // connection.
  SqliteDb db;
  ASSERT_TRUE(db.open(box.path()));
  SqliteStmt st = db.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "wal");
}

// A second enqueue of a queued id must never touch its row: a sent sale put back to
// pending would be pushed again and lose its invoice number.
TEST_F(OutboxTest, SecondEnqueueOfAnIdIsRefusedAndLeavesItsRowAlone) {
  struct Case {
    const char* name;
    std::function<void(Outbox&, const std::string&)> bring;
  };
  const Case cases[] = {
      {"pending", [](Outbox&, const std::string&) {}},
      {"sent", [](Outbox& b, const std::string& id) { ASSERT_TRUE(b.mark_sent(id, 4711)); }},
      {"unknown",
       [](Outbox& b, const std::string& id) { ASSERT_TRUE(b.mark_unknown(id, "no reply")); }},
      {"failed",
       [](Outbox& b, const std::string& id) { ASSERT_TRUE(b.mark_failed(id, "refused")); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::string("t-") + c.name;
    const std::string slip = "OFF-A-250904-" + std::to_string(++n);
    ASSERT_TRUE(add(id, slip, 10.0));
    c.bring(box, id);
    // Another row goes in between, so the refused id is not the newest in the table. Its slips run
    // from 101 to 104, clear of the 1 to 4 used above.
    ASSERT_TRUE(add("after-" + id, "OFF-A-250904-" + std::to_string(100 + n)));
    const OutboxRow before = box.get(id).value();

    // Slip and total both differ from the stored ones, so even a partial overwrite would show in
    // the comparison below.
    EXPECT_FALSE(add(id, "OFF-A-250904-99", 99.0));
    EXPECT_NE(box.last_error().find("already in the offline queue as slip " + slip),
              std::string::npos)
        << box.last_error();
    EXPECT_EQ(box.get(id).value(), before);
  }
  // Four cases with two accepted rows each; the refused calls add none.
  EXPECT_EQ(box.recent().size(), 8u);
  ASSERT_TRUE(add("fresh", "OFF-A-250904-200"));  // the refusal does not stick to later calls
  EXPECT_TRUE(box.last_error().empty()) << box.last_error();
}

// Each row is brought into a status, then every operation that must leave it alone is tried.
TEST_F(OutboxTest, TransitionsOnlyFromTheAllowedStatuses) {
  struct Case {
    const char* status;
    bool editable;  // update_payload and discard act
    bool requeues;  // requeue puts it back to pending
  };
  const Case cases[] = {{"pending", true, false},
                        {"sent", false, false},
                        {"unknown", false, true},
                        {"failed", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string id = std::string("t-") + c.status;
    // The sent row survives its turn, so the unknown and failed turns add the same slip number
    // beside it. That works because the id, not the slip, decides whether a sale is already
    // queued.
    ASSERT_TRUE(add(id, "OFF-A-250904-1"));
    if (std::string(c.status) == "sent") {
      // The invoice number may also arrive as text; it is read back as the integer 4711 below.
      ASSERT_TRUE(box.mark_sent(id, "4711"));
    }
    if (std::string(c.status) == "unknown") {
      ASSERT_TRUE(box.mark_unknown(id, "no reply"));
    }
    if (std::string(c.status) == "failed") {
      ASSERT_TRUE(box.mark_failed(id, "refused"));
    }
    ASSERT_EQ(status(id), c.status);
    const OutboxRow before = box.get(id).value();

    // True means that the store carried out the call, not that a row changed: it is returned for a
    // sent row too. The row has to be read again to learn the effect.
    EXPECT_TRUE(box.update_payload(id, Json{{"edited", true}}, "New name", 3, 1.0));
    const OutboxRow after_edit = box.get(id).value();
    EXPECT_EQ(after_edit.payload.contains("edited"), c.editable);
    EXPECT_EQ(after_edit.customer_name == "New name", c.editable);
    EXPECT_EQ(after_edit.offline_no, before.offline_no);
    EXPECT_EQ(after_edit.created_at, before.created_at);

    EXPECT_TRUE(box.requeue(id));
    const OutboxRow after_requeue = box.get(id).value();
    EXPECT_EQ(after_requeue.status, c.requeues ? "pending" : c.status);
    EXPECT_EQ(after_requeue.attempts, before.attempts);
    if (c.requeues) {
      EXPECT_EQ(after_requeue.last_error, "");
    }
    if (std::string(c.status) == "sent") {
      EXPECT_EQ(after_requeue.invoice_no, 4711);
    }

    // Unknown and failed rows were made pending by the requeue above and can now be discarded. The
    // sent row is the one that stays, although discard returns true for it as well.
    ASSERT_TRUE(box.discard(id));
    EXPECT_EQ(box.get(id).has_value(), !(c.editable || c.requeues));
  }
}

TEST_F(OutboxTest, MarkingCountsAttemptsAndCutsTheErrorToFiveHundredCharacters) {
  ASSERT_TRUE(add("t1", "OFF-A-250904-1"));
  ASSERT_TRUE(box.mark_unknown("t1", "The server took too long to reply."));
  // 600 characters, two bytes each: the cut must fall on a character boundary.
  std::string long_error;
  for (int i = 0; i < 600; ++i) long_error += "\xC3\xA9";
  ASSERT_TRUE(box.mark_failed("t1", long_error));
  OutboxRow row = box.get("t1").value();
  EXPECT_EQ(row.status, "failed");
  EXPECT_EQ(row.attempts, 2);
  // Each character takes two bytes, so 500 characters are 1000 bytes. A limit counted in bytes
  // would keep just 250 of them.
  EXPECT_EQ(row.last_error, long_error.substr(0, 1000));
  // A null invoice number is accepted and stored as 0. Marking as sent clears the error and leaves
  // the attempts at 2, one from mark_unknown and one from mark_failed.
  ASSERT_TRUE(box.mark_sent("t1", Json()));
  row = box.get("t1").value();
  EXPECT_EQ(row.status, "sent");
  EXPECT_EQ(row.invoice_no, 0);
  EXPECT_EQ(row.last_error, "");
  EXPECT_EQ(row.attempts, 2);
}

TEST_F(OutboxTest, MaxSeqCountsOnlyAllDigitSequencesUnderThePrefix) {
  const char* slips[] = {"OFF-A-250904-3",  "OFF-A-250904-12", "OFF-A-250904-7x",
                         "OFF-B-250904-40", "OFF-A-250905-99", "OFF-A-250904-"};
  int n = 0;
  for (const char* s : slips) ASSERT_TRUE(add("t" + std::to_string(n++), s));
  // Of the slips with this prefix, 3 and 12 count, while "7x" and the empty ending are skipped.
  // The comparison is by number: as text, "3" would beat "12".
  EXPECT_EQ(box.max_seq_for("OFF-A-250904-"), 12);
  EXPECT_EQ(box.max_seq_for("OFF-C-250904-"), 0);
  // A terminal code holding LIKE wildcards matches only itself.
  ASSERT_TRUE(add("w1", "OFF-%-250904-50"));
  // Taken as a wildcard, the underscore would match A, B and % alike and give 50 instead of 0.
  EXPECT_EQ(box.max_seq_for("OFF-_-250904-"), 0);
  EXPECT_EQ(box.max_seq_for("OFF-%-250904-"), 50);
}

TEST_F(OutboxTest, FindSlipIgnoresLetterCase) {
  ASSERT_TRUE(add("t1", "OFF-A-250904-3"));
  const auto row = box.find_slip("off-a-250904-3");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->client_txn_id, "t1");
  EXPECT_FALSE(box.find_slip("OFF-A-250904-30"));
}

TEST_F(OutboxTest, DamagedPayloadIsListedWithAnEmptyMap) {
  ASSERT_TRUE(add("t1", "OFF-A-250904-1"));
  ASSERT_TRUE(add("t2", "OFF-A-250904-2"));
  // The JSON lacks its closing brace, so it cannot be parsed; the next row has no payload at all.
  // Both must still be listed, or a damaged sale would vanish from the queue.
  raw_exec("UPDATE outbox SET payload = '{\"grand_total\": 1' WHERE client_txn_id = 't1'");
  raw_exec("UPDATE outbox SET payload = NULL WHERE client_txn_id = 't2'");
  const auto rows = box.pending();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) EXPECT_EQ(r.payload, Json::object());
}

TEST_F(OutboxTest, ListsAreOrderedAndCountsHoldEveryStatus) {
  // The amount equals the row's number, so the pending sum shows which rows went into it.
  for (int i = 1; i <= 5; ++i)
    ASSERT_TRUE(add("t" + std::to_string(i), "OFF-A-250904-" + std::to_string(i), i));
  ASSERT_TRUE(box.mark_sent("t2", 100));
  ASSERT_TRUE(box.mark_failed("t4", "no"));
  // A status outside the usual four, with an amount large enough to stand out if it slipped into
  // the pending total.
  raw_exec(
      "INSERT INTO outbox(client_txn_id, status, total_amount) VALUES ('odd', 'archived', 1000)");

  auto ids = [](const std::vector<OutboxRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.client_txn_id);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(box.pending()), (V{"t1", "t3", "t5"}));
  EXPECT_EQ(ids(box.pending(2)), (V{"t1", "t3"}));
  // by_status and recent list the newest first, whereas pending and unsent go from the oldest on.
  EXPECT_EQ(ids(box.by_status("pending")), (V{"t5", "t3", "t1"}));
  EXPECT_EQ(ids(box.recent(3)), (V{"odd", "t5", "t4"}));
  EXPECT_EQ(ids(box.unsent()), (V{"t1", "t3", "t4", "t5", "odd"}));
  const std::map<std::string, std::int64_t> expected{
      {"pending", 3}, {"sent", 1}, {"unknown", 0}, {"failed", 1}, {"archived", 1}};
  EXPECT_EQ(box.counts(), expected);
  // Three pending and one failed make four; unsent() above lists five because it includes the
  // archived row.
  EXPECT_EQ(box.needs_attention(), 4);
  EXPECT_DOUBLE_EQ(box.pending_total(), 1.0 + 3.0 + 5.0);
}

TEST_F(OutboxTest, PurgeRemovesOnlyOldSentRows) {
  ManualClock clock(QDateTime(QDate(2025, 1, 1), QTime(12, 0)));
  ScopedClock use(clock);
  ASSERT_TRUE(add("old-pending", "OFF-A-250101-1"));
  ASSERT_TRUE(add("old-sent", "OFF-A-250101-2"));
  ASSERT_TRUE(box.mark_sent("old-sent", 1));
  clock.advance_secs(2 * 86400);
  ASSERT_TRUE(add("recent-sent", "OFF-A-250103-1"));
  ASSERT_TRUE(box.mark_sent("recent-sent", 2));
  clock.advance_secs(179 * 86400);  // old-sent changed 181 days ago, recent-sent 179
  ASSERT_TRUE(box.purge_old_sent());
  EXPECT_TRUE(box.get("old-pending"));
  EXPECT_FALSE(box.get("old-sent"));
  EXPECT_TRUE(box.get("recent-sent"));
  // The pending sale is now 546 days old (2 + 179 + 365) and still has to survive, since it was
  // not sent.
  clock.advance_secs(365 * 86400);
  ASSERT_TRUE(box.purge_old_sent());
  EXPECT_TRUE(box.get("old-pending"));
}

TEST_F(OutboxTest, ConcurrentWritersLoseNothing) {
  constexpr int THREADS = 4, EACH = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // The thread number is captured by value because the loop changes it while threads run. The
    // rest is captured by reference, which holds because the threads are joined before the test
    // ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < EACH; ++i) {
        // Thread and turn together make the id unique, as in "2-7", so no enqueue is refused as a
        // duplicate.
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(add(id, "OFF-A-250904-" + id));
        EXPECT_TRUE(box.mark_unknown(id, "x"));
        EXPECT_TRUE(box.requeue(id));
        (void)box.counts();
      }
    });
  }
  for (auto& th : threads) th.join();
  // Each row ends as pending after its requeue, so a lost insert or update would leave fewer than
  // 4 * 15 = 60.
  EXPECT_EQ(box.counts().at("pending"), THREADS * EACH);
}

}  // namespace
}  // namespace kova
