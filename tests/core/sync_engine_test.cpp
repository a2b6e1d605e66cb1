#include "core/sync_engine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/cache.h"
#include "core/clock.h"
#include "core/sqlite_db.h"
#include "live_server.h"

namespace kova {
namespace {

using test::DevServer;
using test::DevServerOptions;

class SyncEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cache.open("1:1")); }
  QTemporaryDir dir;
  Cache cache{dir.path().toStdString()};
};

TEST_F(SyncEngineTest, FullPullPagesToTheEndThenSkipsWhileFresh) {
  DevServer server(DevServerOptions{3200, 30, false, {}});
  auto client = test::signed_in_client(server);
  ManualClock clock(QDateTime::currentDateTime());
  ScopedClock scoped(clock);
  SyncEngine engine(*client, cache);

  const SyncResult first = engine.run();
  ASSERT_TRUE(first.ok()) << *first.error;
  EXPECT_EQ(first.products, 3200);
  EXPECT_EQ(first.customers, 30);
  EXPECT_TRUE(first.lists);
  EXPECT_EQ(cache.counts()["products"], 3200);
  EXPECT_GT(cache.counts()["categories"], 0);
  EXPECT_FALSE(cache.bookers().empty());
  EXPECT_EQ(cache.get_meta("products_signature").substr(0, 5), "3200:");
  EXPECT_EQ(cache.get_meta("last_sync"), std::to_string(static_cast<long long>(clock.unix_seconds())));
  EXPECT_FALSE(cache.get_meta("customers_since").empty());
  EXPECT_EQ(cache.search_products("P100", "code", 1).size(), 1u);

  clock.advance_secs(299);
  const SyncResult second = engine.run();
  EXPECT_TRUE(second.skipped_products);
  EXPECT_EQ(second.customers, 0);  // nothing changed since the watermark
  EXPECT_EQ(SyncEngine::summary(second), "Synced catalogue already current.");

  const SyncResult forced = engine.run(true);
  EXPECT_FALSE(forced.skipped_products);
  EXPECT_EQ(forced.products, 3200);

  clock.advance_secs(300);  // same fingerprint, but the copy is stale
  EXPECT_EQ(engine.run().products, 3200);
}

TEST_F(SyncEngineTest, PageFailurePartWayKeepsTheStageOutOfTheProductTable) {
  DevServer server(DevServerOptions{3000, 10, true, {}});
  auto client = test::signed_in_client(server);
  SyncEngine engine(*client, cache);
  // Every product page waits a second; once two pages sit in the stage, the page in
  // flight is answered with a gateway error page.
  test::switch_faults(server, Json{{"delay", {{"path", "sync/products"}, {"seconds", 1.0}, {"before", true}}}});
  std::atomic<bool> done{false};
  SyncResult result;
  std::thread worker([&] {
    result = engine.run();
    done = true;
  });
  SqliteDb watcher;
  ASSERT_TRUE(watcher.open(cache.path()));
  bool switched = false;
  for (int i = 0; i < 1000 && !done && !switched; ++i) {
    if (watcher.scalar_int("SELECT count(*) FROM products_stage").value_or(0) >= 1000) {
      test::switch_faults(server, Json{{"error_pages", {{"path", "sync/products"}, {"status", 502}, {"count", 1}}}});
      switched = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  ASSERT_TRUE(switched);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.products, 0);
  EXPECT_EQ(cache.counts()["products"], 0);
  EXPECT_EQ(cache.get_meta("products_signature"), "");
  EXPECT_EQ(cache.get_meta("last_sync"), "");
  // the steps after the failing one still ran
  EXPECT_GT(cache.counts()["categories"], 0);
  EXPECT_EQ(result.customers, 10);
  EXPECT_EQ(SyncEngine::summary(result), "Catalogue sync failed: " + *result.error);
}

TEST_F(SyncEngineTest, UnreachableServerRecordsTheFirstErrorAndStoresNothing) {
  ApiClient client(test::unreachable_url(), 1, 2);
  SyncEngine engine(client, cache);
  const SyncResult result = engine.run();
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.lists);
  EXPECT_EQ(cache.get_meta("last_sync"), "");
  EXPECT_EQ(cache.counts()["products"], 0);
}

TEST_F(SyncEngineTest, ClosedCacheReturnsAtOnce) {
  ApiClient client(test::unreachable_url(), 1, 2);
  cache.close();
  SyncEngine engine(client, cache);
  EXPECT_EQ(SyncEngine::summary(engine.run()), "Catalogue sync failed: local cache unavailable");
  EXPECT_EQ(engine.sync_categories(), 0);
}

TEST(SyncSummaryTest, Lines) {
  SyncResult r;
  EXPECT_EQ(SyncEngine::summary(r), "Catalogue already up to date.");
  r.products = 12345;
  r.customers = 3;
  EXPECT_EQ(SyncEngine::summary(r), "Synced 12,345 product(s), 3 customer(s).");
  r.skipped_products = true;
  r.customers = 0;
  EXPECT_EQ(SyncEngine::summary(r), "Synced catalogue already current.");
}

}  // namespace
}  // namespace kova
