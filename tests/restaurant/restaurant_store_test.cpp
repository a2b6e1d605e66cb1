// The restaurant's own store against real files in a temporary folder: unsynced work
// taken over from a cache.db written the way the catalogue cache writes it, a catalogue
// schema change that leaves restaurant work alone, one file per tenant, its access, and
// typed records in and out.
#include "restaurant/restaurant_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/cache.h"
#include "core/sqlite_db.h"
#include "support/earlier_cache_rows.h"

using kova::Json;
using kova::restaurant::RestaurantStore;

namespace {

std::string folder_of(const QTemporaryDir& dir) { return dir.path().toStdString(); }

// Work a till left in cache.db before the restaurant had a store of its own: two queued
// actions of an offline order, its snapshot and its table mark, a kept ticket and a sent one.
void leave_work_in_cache(const std::string& folder, const std::string& tenant) {
  {
    kova::Cache cache(folder);
    ASSERT_TRUE(cache.open(tenant));
    cache.close();
  }
  kova::test::EarlierCacheRows rows(folder);
  const Json order = {{"local_ref", "r1"}, {"client_ref", "r1"},
                      {"order_no", 0},     {"mode", "dining"},
                      {"table_id", 4},     {"items", Json::array({{{"id", 7}, {"qty", 2}}})}};
  rows.table(4, "T4", 1, "r1");
  rows.queue_action("a1", "save_open", "dining", order);
  rows.queue_action("a2", "kot", "dining", order, "unknown", "Refused: table occupied");
  rows.snapshot(order, "r1", "DINING", 4, "pending", "pending");
  rows.print_job("local:r1", "pending", {{"print_text", "KOT r1"}}, 3, "Grill");
  rows.print_job("local:r1", "sent", {{"print_text", "x"}});
}

TEST(RestaurantStoreFile, UnsyncedWorkLeftInCacheMovesOverIntactOnce) {
  QTemporaryDir dir;
  leave_work_in_cache(folder_of(dir), "5:1");
  RestaurantStore store(folder_of(dir));
  ASSERT_TRUE(store.open("5:1")) << store.last_error();
  const auto pending = store.queued_actions("pending");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, "a1");
  EXPECT_EQ(pending[0].action, "save_open");
  EXPECT_EQ(pending[0].payload["items"][0]["qty"], 2);
  const auto refused = store.queued_actions("unknown");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].error, "Refused: table occupied");
  const auto snap = store.restaurant_order_by_local_ref("r1");
  ASSERT_TRUE(snap);
  EXPECT_EQ((*snap)["sync_status"], "pending");
  ASSERT_EQ(store.restaurant_tables().size(), 1u);
  EXPECT_EQ(store.restaurant_tables()[0]["local_ref"], "r1");
  const auto kept = store.print_jobs("pending", "kot");
  ASSERT_EQ(kept.size(), 1u);  // the sent ticket stays behind
  EXPECT_EQ(kept[0].category_name, "Grill");
  EXPECT_EQ(kept[0].payload["print_text"], "KOT r1");

  // Taken over once: what the store does afterwards is not undone by a second opening.
  store.mark_restaurant_action("a1", "sent");
  store.close();
  ASSERT_TRUE(store.open("5:1"));
  EXPECT_TRUE(store.queued_actions("pending").empty());
}

// Another tenant's cache.db is not this tenant's work.
TEST(RestaurantStoreFile, WorkOfAnotherTenantIsNotTakenOver) {
  QTemporaryDir dir;
  leave_work_in_cache(folder_of(dir), "5:1");
  RestaurantStore other(folder_of(dir));
  ASSERT_TRUE(other.open("6:1"));
  EXPECT_TRUE(other.queued_actions("pending").empty());
  EXPECT_NE(other.path(), RestaurantStore::file_for(folder_of(dir), "5:1"));
  // The first tenant's store still takes its work over, and the other one is told of it.
  RestaurantStore first(folder_of(dir));
  ASSERT_TRUE(first.open("5:1"));
  EXPECT_EQ(first.queued_actions("pending").size(), 1u);
  first.close();
  EXPECT_EQ(RestaurantStore::other_tenants_with_unsynced(folder_of(dir), "6:1"),
            std::vector<std::string>{"5:1"});
  EXPECT_TRUE(RestaurantStore::other_tenants_with_unsynced(folder_of(dir), "5:1").empty());
}

// Another tenant signs in: cache.db is emptied for it, but the first tenant's unsent work
// was moved out before and waits in that tenant's store.
TEST(RestaurantStoreFile, ASignInOfAnotherTenantKeepsTheFirstTenantsWork) {
  QTemporaryDir dir;
  const std::string folder = folder_of(dir);
  leave_work_in_cache(folder, "5:1");
  RestaurantStore::keep_work_left_in_cache(folder);
  kova::Cache cache(folder);
  ASSERT_TRUE(cache.open("6:1"));  // the catalogue file now belongs to 6:1, emptied
  cache.close();
  EXPECT_EQ(kova::test::EarlierCacheRows(folder).unsynced_actions(), 0);
  RestaurantStore first(folder);
  ASSERT_TRUE(first.open("5:1"));
  EXPECT_EQ(first.queued_actions("pending").size(), 1u);
}

// A new catalogue schema empties cache.db; the restaurant's unsent work is elsewhere.
TEST(RestaurantStoreFile, ACatalogueSchemaChangeLeavesRestaurantWorkAlone) {
  QTemporaryDir dir;
  const std::string folder = folder_of(dir);
  {
    kova::Cache cache(folder);
    ASSERT_TRUE(cache.open("5:1"));
    cache.close();
  }
  RestaurantStore store(folder);
  ASSERT_TRUE(store.open("5:1"));
  ASSERT_TRUE(store.queue_restaurant_action("b1", "settle", "takeaway", {{"local_ref", "r9"}}));
  {
    kova::SqliteDb db;  // the catalogue file as an older version left it
    ASSERT_TRUE(db.open(folder + "/cache.db"));
    ASSERT_TRUE(db.exec("UPDATE meta SET value = 'old' WHERE key = 'schema_version'"));
  }
  kova::Cache cache(folder);
  ASSERT_TRUE(cache.open("5:1"));
  EXPECT_EQ(cache.get_meta("schema_version"), kova::Cache::SCHEMA_VERSION);
  cache.close();
  const auto waiting = store.actions_to_send();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].id, "b1");
}

TEST(RestaurantStoreFile, FileIsDurableOwnerOnlyAndVersioned) {
  QTemporaryDir dir;
  RestaurantStore store(folder_of(dir));
  ASSERT_TRUE(store.open("5:1"));
  struct stat st {};
  ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  store.close();
  kova::SqliteDb db;
  ASSERT_TRUE(db.open(RestaurantStore::file_for(folder_of(dir), "5:1")));
  EXPECT_EQ(db.scalar_int("PRAGMA user_version"), RestaurantStore::SCHEMA_VERSION);
  {
    auto mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
  }
  // A file from a newer till is left alone rather than misread.
  ASSERT_TRUE(db.exec("PRAGMA user_version = 99"));
  db.close();
  EXPECT_FALSE(store.open("5:1"));
  EXPECT_NE(store.last_error().find("newer"), std::string::npos) << store.last_error();
  // And nothing throws on a closed store: writes say false, reads give nothing.
  EXPECT_FALSE(store.queue_restaurant_action("c1", "kot", "dining", Json::object()));
  EXPECT_TRUE(store.actions_to_send().empty());
}

// Kept tickets wait out their back-off in the store and are counted.
TEST(RestaurantStoreFile, AKeptTicketCarriesItsAttemptsAndNextTry) {
  QTemporaryDir dir;
  RestaurantStore store(folder_of(dir));
  ASSERT_TRUE(store.open("5:1"));
  const auto id = store.add_restaurant_print_job("server:3", 3, "kot", {{"print_text", "t"}});
  ASSERT_GT(id, 0);
  ASSERT_TRUE(store.defer_print_job(id, 1000.5, "timed out"));
  ASSERT_TRUE(store.defer_print_job(id, 2000.5, "timed out"));
  const auto kept = store.print_jobs("failed", "kot");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].attempts, 2);
  EXPECT_DOUBLE_EQ(kept[0].next_try_at, 2000.5);
  const auto other = store.add_restaurant_print_job("server:4", 4, "kot", {{"print_text", "u"}});
  store.mark_restaurant_print_job(other, "sending");
  EXPECT_EQ(store.recover_interrupted_print_jobs(), 1);
  EXPECT_EQ(store.print_jobs("failed", "kot").size(), 2u);
}

// The screen reads while a worker's write is held up (here by another connection that
// holds the file's write lock, as a slow disk sync would): the read answers at once,
// sees what was written before, and the held write still lands afterwards.
TEST(RestaurantStoreFile, AReadDoesNotWaitForAWriteInProgress) {
  QTemporaryDir dir;
  RestaurantStore store(folder_of(dir));
  ASSERT_TRUE(store.open("5:1"));
  ASSERT_TRUE(store.queue_restaurant_action("a1", "kot", "dining", {{"local_ref", "r1"}}));
  kova::SqliteDb blocker;
  ASSERT_TRUE(blocker.open(store.path()));
  ASSERT_TRUE(blocker.exec("BEGIN IMMEDIATE"));
  std::atomic<bool> written{false};
  auto writer = std::async(std::launch::async, [&] {
    const bool ok = store.queue_restaurant_action("a2", "kot", "dining", {{"local_ref", "r2"}});
    written = true;
    return ok;
  });
  // The worker is inside its write (waiting for the lock) before the screen reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_FALSE(written);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(store.is_open());
  EXPECT_EQ(store.actions_to_send().size(), 1u);
  EXPECT_EQ(store.restaurant_unsynced_action_count(), 1);
  EXPECT_TRUE(store.restaurant_tables().empty());
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_FALSE(written) << "the reads waited for the write";
  EXPECT_LT(waited, std::chrono::seconds(2));
  ASSERT_TRUE(blocker.exec("COMMIT"));
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(store.actions_to_send().size(), 2u);
}

}  // namespace
