// Catalogue sync against the demo sales server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/cache.h"
#include "core/clock.h"
#include "core/sqlite_db.h"
#include "core/sync_engine.h"
#include "live_server.h"

namespace kova {
namespace {

using test::DevServer;
using test::DevServerOptions;

class SyncEngineLiveTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running on a cache that is not open.
  void SetUp() override { ASSERT_TRUE(cache.open("1:1")); }
  QTemporaryDir dir;
  Cache cache{dir.path().toStdString()};
};

// Four runs share one cache and one manual clock: a first full pull, a skipped one, a forced one
// and one after the copy has aged.
TEST_F(SyncEngineLiveTest, FullPullPagesToTheEndThenSkipsWhileFresh) {
  DevServer server(DevServerOptions{2100, 30, false, {}});
  auto client = test::signed_in_client(server);
  ManualClock clock(QDateTime::currentDateTime());
  ScopedClock scoped(clock);
  SyncEngine engine(*client, cache);

  const SyncResult first = engine.run();
  ASSERT_TRUE(first.ok()) << *first.error;
  EXPECT_EQ(first.products, 2100);
  EXPECT_EQ(first.customers, 30);
  EXPECT_TRUE(first.lists);
  EXPECT_EQ(cache.counts()["products"], 2100);
  EXPECT_GT(cache.counts()["categories"], 0);
  EXPECT_FALSE(cache.bookers().empty());
  // The signature starts with the product count, so a changed count changes the signature.
  EXPECT_EQ(cache.get_meta("products_signature").substr(0, 5), "2100:");
  EXPECT_EQ(cache.get_meta("last_sync"),
            std::to_string(static_cast<long long>(clock.unix_seconds())));
  EXPECT_FALSE(cache.get_meta("customers_since").empty());
  EXPECT_EQ(cache.search_products("P100", "code", 1).size(), 1u);

  // At 299 seconds the copy still counts as fresh, and with an unchanged fingerprint the products
  // are not pulled again.
  clock.advance_secs(299);
  const SyncResult second = engine.run();
  EXPECT_TRUE(second.skipped_products);
  EXPECT_EQ(second.customers, 0);  // nothing changed since the watermark
  EXPECT_EQ(SyncEngine::summary(second), "Synced catalogue already current.");

  // Passing true overrides the freshness check, although the clock has not moved since the skipped
  // run.
  const SyncResult forced = engine.run(true);
  EXPECT_FALSE(forced.skipped_products);
  EXPECT_EQ(forced.products, 2100);

  clock.advance_secs(300);  // same fingerprint, but the copy is stale
  EXPECT_EQ(engine.run().products, 2100);
}

TEST_F(SyncEngineLiveTest, PageFailurePartWayKeepsTheStageOutOfTheProductTable) {
  DevServer server(DevServerOptions{3000, 10, true, {}});
  auto client = test::signed_in_client(server);
  SyncEngine engine(*client, cache);
  // Every product page waits a second; once two pages sit in the stage, the page in
  // flight is answered with a gateway error page.
  test::switch_faults(
      server, Json{{"delay", {{"path", "sync/products"}, {"seconds", 1.0}, {"before", true}}}});
  // The flag is atomic because both threads use it while the sync runs. The result is a plain
  // object and may be read only after join().
  std::atomic<bool> done{false};
  SyncResult result;
  std::thread worker([&] {
    result = engine.run();
    done = true;
  });
  // A second connection to the same database file lets this thread count staged rows while the
  // worker's sync is still going on.
  SqliteDb watcher;
  ASSERT_TRUE(watcher.open(cache.path()));
  bool switched = false;
  // Ends after roughly ten seconds at the latest, or as soon as the sync finishes, so a stage that
  // never fills cannot hang the test.
  for (int i = 0; i < 1000 && !done && !switched; ++i) {
    if (watcher.scalar_int("SELECT count(*) FROM products_stage").value_or(0) >= 1000) {
      // The fault is limited to the product path and to one answer, which leaves the later steps
      // untouched.
      test::switch_faults(
          server,
          Json{{"error_pages", {{"path", "sync/products"}, {"status", 502}, {"count", 1}}}});
      switched = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  // Without the switch the failure did not happen part way, and the checks below would prove
  // nothing.
  ASSERT_TRUE(switched);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.products, 0);
  // The rows already staged must not show up in the product table, and the signature and sync time
  // stay empty so that the next run does not take the catalogue for complete.
  EXPECT_EQ(cache.counts()["products"], 0);
  EXPECT_EQ(cache.get_meta("products_signature"), "");
  EXPECT_EQ(cache.get_meta("last_sync"), "");
  // the steps after the failing one still ran
  EXPECT_GT(cache.counts()["categories"], 0);
  EXPECT_EQ(result.customers, 10);
  EXPECT_EQ(SyncEngine::summary(result), "Catalogue sync failed: " + *result.error);
}

}  // namespace
}  // namespace kova
