// A till killed in the middle of queueing keeps every sale it had reported as stored, whole,
// and a till started again after the kill never reissues a slip number it had handed out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "api/api_client.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/sqlite_db.h"
#include "support/loopback_port.h"

namespace kova {
namespace {

// Runs this same test program as a child that queues sales, kills it at a random moment, and
// repeats this for three rounds on one outbox folder. The child prints a line only after
// queue_invoice has returned, so each whole line is a promise the outbox must keep. After the last
// round the database is checked and the reported sales are looked up by id. The sale's content
// depends only on its index, so the parent can rebuild what the child stored: index 7 is a cash
// sale with quantity 1 and a total of 10.5.
Json sale_number(int i) {
  return Json{
      {"saletype", i % 5 == 0 ? "credit" : "cash"},
      {"customer_text", "Customer " + std::to_string(i)},
      {"products", Json::array({Json{{"code", "P" + std::to_string(i)}, {"qty", i % 7 + 1}}})},
      {"grand_total", i * 1.5},
      {"payment_remarks", std::string(300, static_cast<char>('a' + i % 26))}};
}

constexpr const char* CHILD_DIR_ENV = "KOVA_OUTBOX_CHILD_DIR";
constexpr const char* CHILD_FIRST_ENV = "KOVA_OUTBOX_CHILD_FIRST";
constexpr const char* CHILD_URL_ENV = "KOVA_OUTBOX_CHILD_URL";
constexpr const char* REPORT = "QUEUED ";

// Run only as the child of the test below: queue sales until killed, reporting each one on
// standard output only after queue_invoice returned.
TEST(OfflineDurability, DISABLED_ChildQueuesUntilKilled) {
  const char* folder = std::getenv(CHILD_DIR_ENV);
  // Without the folder variable the test was not started by the parent, and the endless loop below
  // would not end. The parent sets all three variables.
  if (!folder) GTEST_SKIP() << "runs only as the child of EveryReportedSaleSurvivesAKill";
  Outbox box(folder);
  if (!box.open()) _exit(3);
  ApiClient client(std::getenv(CHILD_URL_ENV), 1, 1);
  OfflineController ctl(client, box, "K");
  for (int i = std::atoi(std::getenv(CHILD_FIRST_ENV));; ++i) {
    const auto [txn, slip] = ctl.queue_invoice(sale_number(i), "sale");
    const std::string line = REPORT + std::to_string(i) + " " + txn + " " + slip + "\n";
    size_t done = 0;
    // write may take only part of the line, so the rest is sent in further calls. Writing straight
    // to the descriptor leaves no report in a buffer that the kill would lose.
    while (done < line.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<size_t>(n);
    }
  }
}

unsigned test_seed() {
  // The seed fixes the kill delays, not the exact instruction at which the child dies, so a replay
  // repeats the timing only roughly.
  if (const char* s = std::getenv("KOVA_TEST_SEED"))
    return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  return std::random_device{}();
}

TEST(OfflineDurability, EveryReportedSaleSurvivesAKill) {
  const unsigned seed = test_seed();
  std::cout << "seed " << seed << " (replay with KOVA_TEST_SEED=" << seed << ")" << std::endl;
  std::mt19937 rng(seed);
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string url = test::closed_url();

  struct Reported {
    int index;
    std::string txn, slip;
  };
  std::vector<Reported> reported;
  int next_index = 0;
  for (int round = 0; round < 3; ++round) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(CHILD_DIR_ENV, QString::fromStdString(folder));
    env.insert(CHILD_FIRST_ENV, QString::number(next_index));
    env.insert(CHILD_URL_ENV, QString::fromStdString(url));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=OfflineDurability.DISABLED_ChildQueuesUntilKilled",
                 "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(30000));
    // Kill at a random moment once the child has reported its first sale.
    std::string received;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received.find(REPORT) == std::string::npos &&
           std::chrono::steady_clock::now() < give_up && child.state() == QProcess::Running) {
      child.waitForReadyRead(100);
      received += child.readAllStandardOutput().toStdString();
    }
    const auto kill_at = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 800)(rng));
    while (std::chrono::steady_clock::now() < kill_at && child.state() == QProcess::Running) {
      child.waitForReadyRead(10);
      received += child.readAllStandardOutput().toStdString();
    }
    ASSERT_EQ(child.state(), QProcess::Running) << "the child stopped by itself: " << received;
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    received += child.readAllStandardOutput().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Only whole lines were reported; a line cut by the kill never was.
    std::istringstream lines(received);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      if (lines.eof() || line.rfind(REPORT, 0) != 0)
        continue;  // a line cut by the kill, or gtest's own
      std::istringstream fields(line.substr(std::strlen(REPORT)));
      Reported r;
      if (!(fields >> r.index >> r.txn >> r.slip)) continue;
      reported.push_back(r);
      next_index = r.index + 1;
      ++count;
    }
    next_index += 1;  // the sale in flight at the kill may or may not be stored
    std::cout << "round " << round << ": " << count << " sales reported before the kill"
              << std::endl;
    EXPECT_GT(count, 0);
  }

  SqliteDb raw;
  ASSERT_TRUE(raw.open(folder + "/outbox.db"));
  SqliteStmt check = raw.prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check.step());
  EXPECT_EQ(check.text(0), "ok");
  raw.close();

  Outbox box(folder);
  ASSERT_TRUE(box.open());
  std::set<std::string> slips;
  for (const Reported& r : reported) {
    const auto row = box.get(r.txn);
    ASSERT_TRUE(row) << "sale " << r.index << " (" << r.slip << ") was reported stored but is gone";
    EXPECT_EQ(row->offline_no, r.slip);
    EXPECT_EQ(row->status, "pending");
    Json expected = sale_number(r.index);
    Json stored = row->payload;
    EXPECT_EQ(stored["offline_no"], r.slip);
    for (const char* added : {"offline_no", "terminal", "sold_at"}) stored.erase(added);
    EXPECT_EQ(stored, expected) << "sale " << r.index << " is not whole";
    EXPECT_TRUE(slips.insert(r.slip).second) << "slip " << r.slip << " was issued twice";
  }
}

}  // namespace
}  // namespace kova
