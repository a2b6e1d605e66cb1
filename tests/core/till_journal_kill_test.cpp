// A till killed in the middle of its shift keeps every sale it had recorded, once, and the
// shift's expected cash after the restart is still the hand-counted figure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "core/cashup_scenario.h"
#include "core/sqlite_db.h"

namespace kova {
namespace {

using namespace kova::test;

// The parent hands the child its folder and first sale number through these two variables; SOLD
// starts each line the child sends back.
constexpr const char* DIR_ENV = "KOVA_JOURNAL_CHILD_DIR";
constexpr const char* FIRST_ENV = "KOVA_JOURNAL_CHILD_FIRST";
constexpr const char* SOLD = "SOLD ";

// Parent and child both build the path here, so they open the same journal.
std::string journal_path(const std::string& folder) {
  return TillJournal::file_for(folder, "12", "3", "K");
}

// Writes straight to the descriptor, since a line held in a stdio buffer would be lost at the
// kill. The loop finishes partial writes.
void say(const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) _exit(4);
    done += static_cast<size_t>(n);
  }
}

// Run only as the child of the test below: the shift's first events, then cash sales of
// 100.00 until killed, each reported only after the journal said it was recorded.
TEST(TillJournalKill, DISABLED_ChildSellsUntilKilled) {
  const char* folder = std::getenv(DIR_ENV);
  if (!folder) GTEST_SKIP() << "runs only as the child of ShiftSurvivesAKilledTill";
  TillJournal journal(journal_path(folder));
  if (!journal.open()) _exit(3);
  const int first = std::atoi(std::getenv(FIRST_ENV));
  // Only the first round passes 0. Later rounds start above it and carry on in the shift left open
  // in the journal.
  if (first == 0) {
    if (!journal.open_shift("amna", 500000).ok) _exit(5);
    for (const Step& step : full_shift())
      if (!step(journal)) _exit(6);
  }
  for (int i = first;; ++i) {
    const std::string txn = "x-" + std::to_string(i);
    // Sale 7, for example, is x-7 with invoice number 1007.
    if (!saved(txn, 1000 + i, payload("cash", 100, Json::array()))(journal)) _exit(7);
    say(SOLD + std::to_string(i) + "\n");
  }
}

// Starts this same test binary as the child three times on one journal, kills it at a random
// moment each time, then compares the journal with the sales the child reported.
TEST(TillJournalKill, ShiftSurvivesAKilledTill) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  std::mt19937 rng(std::random_device{}());
  std::set<int> reported;
  int next = 0;
  for (int round = 0; round < 3; ++round) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(DIR_ENV, QString::fromStdString(folder));
    env.insert(FIRST_ENV, QString::number(next));
    child.setProcessEnvironment(env);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=TillJournalKill.DISABLED_ChildSellsUntilKilled",
                 "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(30000));
    std::string out;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for the first reported sale, so that the kill lands while sales are being recorded and
    // not during start-up.
    while (out.find(SOLD) == std::string::npos && std::chrono::steady_clock::now() < give_up &&
           child.state() == QProcess::Running) {
      child.waitForReadyRead(100);
      out += child.readAllStandardOutput().toStdString();
    }
    const auto kill_at = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(rng));
    while (std::chrono::steady_clock::now() < kill_at && child.state() == QProcess::Running) {
      child.waitForReadyRead(10);
      out += child.readAllStandardOutput().toStdString();
    }
    // A child that ended by itself hit one of its _exit calls, and the round would prove nothing
    // about a kill.
    ASSERT_EQ(child.state(), QProcess::Running) << "the child stopped by itself: " << out;
    child.kill();  // SIGKILL
    ASSERT_TRUE(child.waitForFinished(30000));
    // Lines written before the kill can still sit in the pipe; missing them would make the next
    // round reuse their numbers.
    out += child.readAllStandardOutput().toStdString();
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      // Reaching the end of the text means the line had no newline: "SOLD 12" could be the start
      // of "SOLD 123".
      if (lines.eof() || line.rfind(SOLD, 0) != 0) continue;  // cut by the kill, or gtest's
      const int i = std::atoi(line.c_str() + std::strlen(SOLD));
      reported.insert(i);
      next = std::max(next, i + 1);
      ++count;
    }
    // If 41 was the last one reported, next is 42 and x-42 may already be in the journal, so the
    // next round starts at 43.
    next += 1;  // the sale in flight at the kill may or may not be recorded
    EXPECT_GT(count, 0);
  }

  SqliteDb raw;
  ASSERT_TRUE(raw.open(journal_path(folder)));
  SqliteStmt check = raw.prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check.step());
  EXPECT_EQ(check.text(0), "ok");
  // Counts what is really in the table, reported or not; the expected totals below are built on
  // this figure.
  const auto extra = raw.scalar_int("SELECT COUNT(*) FROM sales WHERE client_txn_id LIKE 'x-%'");
  raw.close();
  ASSERT_TRUE(extra);

  TillJournal journal(journal_path(folder));
  ASSERT_TRUE(journal.open()) << journal.last_error();
  for (int i : reported) EXPECT_TRUE(journal.sale("x-" + std::to_string(i))) << i;
  // Up to one sale per kill was recorded but never reported.
  EXPECT_GE(*extra, static_cast<std::int64_t>(reported.size()));
  // Three kills, so at most three unreported sales.
  EXPECT_LE(*extra, static_cast<std::int64_t>(reported.size()) + 3);
  const auto r = journal.x_report(shop_accounts(), "amna");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sales, 6 + *extra);
  // Amounts are in hundredths: each extra sale of 100.00 adds 10000 to the cash of the scripted
  // shift, whose own six sales are counted above.
  EXPECT_EQ(r->cash()->expected, FULL_SHIFT_CASH + 10000 * *extra);
  // The counted cash is worked out from the row count, not copied from the report, so a zero
  // difference confirms the journal's own sum.
  const auto z = journal.close_shift(
      shop_accounts(), {{CASH, FULL_SHIFT_CASH + 10000 * *extra}, {CARD, FULL_SHIFT_CARD}}, "bilal",
      false);
  ASSERT_TRUE(z.ok) << z.message;
  EXPECT_EQ(z.report->cash()->difference(), 0);
  EXPECT_TRUE(z.report->complete());
}

}  // namespace
}  // namespace kova
