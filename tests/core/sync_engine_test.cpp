/*
 * Checks how a catalogue sync reports failure when the server cannot be reached or the local cache
 * is closed, and how a result is worded as one line. The fixture opens a cache in a temporary
 * folder and its tests give the client an unreachable address, so no server has to run. The
 * wording test fills in its results by hand.
 */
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
  // Declared before the cache, which takes its path from it and must be destroyed first.
  QTemporaryDir dir;
  Cache cache{dir.path().toStdString()};
};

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
  // The flag outranks the count: products is still 12345 here, yet no number is printed.
  r.skipped_products = true;
  r.customers = 0;
  EXPECT_EQ(SyncEngine::summary(r), "Synced catalogue already current.");
}

}  // namespace
}  // namespace kova
