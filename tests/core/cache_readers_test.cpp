// Reads of the catalogue run on their own connections: a search, a code lookup, a browse
// or a count asked while the sync holds the writer in the middle of a transaction is
// answered at once, from the catalogue as last committed.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "core/cache.h"
#include "core/sqlite_db.h"

namespace kova {

// The writer as a sync holds it mid-page: the cache's lock taken, a write transaction open
// with every product and customer deleted but not committed. Released on destruction.
class CacheWriterProbe {
 public:
  explicit CacheWriterProbe(Cache& cache)
      : _lock(cache._lock), _tx(std::make_unique<SqliteTransaction>(*cache._db)) {
    ok = _tx->ok() &&
         cache._db->exec("DELETE FROM products; DELETE FROM customers; DELETE FROM categories;");
  }
  bool ok = false;

 private:
  std::unique_lock<std::recursive_mutex> _lock;
  std::unique_ptr<SqliteTransaction> _tx;
};

namespace {

std::vector<int> ids(const std::vector<Json>& rows) {
  std::vector<int> out;
  for (const auto& r : rows) out.push_back(r.value("prod_id", 0));
  return out;
}

class CacheReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cache.open("1:1"));
    ASSERT_TRUE(cache.begin_product_stage());
    cache.stage_products(Json::array({{{"prod_id", 1}, {"code", "A1"}, {"name", "Apple Juice"}},
                                      {{"prod_id", 2}, {"code", "B2"}, {"name", "Banana Milk"}},
                                      {{"prod_id", 3}, {"code", "C3"}, {"name", "Apple Pie"}}}));
    ASSERT_TRUE(cache.commit_product_stage());
    cache.upsert_customers(Json::array({{{"t_id", 7}, {"name", "Ali"}}}));
  }
  QTemporaryDir dir;
  Cache cache{dir.path().toStdString()};
};

TEST_F(CacheReadersTest, ReadsAreAnsweredWhileTheWriterHoldsAnOpenTransaction) {
  std::future<std::vector<int>> search, plain, browse;
  std::future<std::optional<Json>> by_code;
  std::future<std::map<std::string, std::int64_t>> counts;
  bool all_ready = false;
  {
    CacheWriterProbe writer(cache);
    ASSERT_TRUE(writer.ok);
    search = std::async(std::launch::async, [this] { return ids(cache.search_products("apple")); });
    plain = std::async(std::launch::async,
                       [this] { return ids(cache.search_products_plain("apple")); });
    browse = std::async(std::launch::async, [this] { return ids(cache.browse_products()); });
    by_code = std::async(std::launch::async, [this] { return cache.product_by_code("B2"); });
    counts = std::async(std::launch::async, [this] { return cache.counts(); });
    // Only a guard against a hang: a read that waited for the writer would wait forever,
    // as the writer is released only after this check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    all_ready = search.wait_until(deadline) == std::future_status::ready &&
                plain.wait_until(deadline) == std::future_status::ready &&
                browse.wait_until(deadline) == std::future_status::ready &&
                by_code.wait_until(deadline) == std::future_status::ready &&
                counts.wait_until(deadline) == std::future_status::ready;
  }
  ASSERT_TRUE(all_ready) << "a read waited for the writer's transaction";
  // The uncommitted deletes are not seen: the catalogue as last committed.
  EXPECT_EQ(search.get(), (std::vector<int>{1, 3}));
  EXPECT_EQ(plain.get(), (std::vector<int>{1, 3}));
  EXPECT_EQ(browse.get(), (std::vector<int>{1, 3, 2}));
  ASSERT_TRUE(by_code.get().has_value());
  const auto n = counts.get();
  EXPECT_EQ(n.at("products"), 3);
  EXPECT_EQ(n.at("customers"), 1);
  // The writer rolled back: nothing was lost.
  EXPECT_EQ(ids(cache.search_products("apple")), (std::vector<int>{1, 3}));
}

TEST_F(CacheReadersTest, ProductCountFollowsSwapsDiscardsWipesAndReopening) {
  struct Step {
    const char* what;
    std::function<void()> act;
    std::int64_t products;
  };
  const std::vector<Step> steps = {
      {"a discarded pull",
       [this] {
         cache.begin_product_stage();
         cache.stage_products(Json::array({{{"prod_id", 9}, {"name", "X"}}}));
         cache.discard_product_stage();
       },
       3},
      {"a pull with a repeated id",
       [this] {
         cache.begin_product_stage();
         cache.stage_products(
             Json::array({{{"prod_id", 4}, {"name", "D"}}, {{"prod_id", 5}, {"name", "E"}}}));
         cache.stage_products(Json::array({{{"prod_id", 5}, {"name", "E2"}}}));
         cache.commit_product_stage();
       },
       2},
      {"closing and opening again",
       [this] {
         cache.close();
         ASSERT_TRUE(cache.open("1:1"));
       },
       2},
      {"opening for another tenant",
       [this] {
         cache.close();
         ASSERT_TRUE(cache.open("2:1"));
       },
       0},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(cache.counts()["products"], step.products) << step.what;
    EXPECT_EQ(cache.search_products_plain("d").size(),
              static_cast<size_t>(step.products == 2 ? 1 : 0))
        << step.what;
  }
  cache.close();
  EXPECT_EQ(cache.counts()["products"], 0);
  EXPECT_TRUE(cache.search_products("d").empty());
  EXPECT_FALSE(cache.product_by_code("A1").has_value());
}

}  // namespace
}  // namespace kova
