// Catalogue sync against a loopback server whose paging the test scripts: lists longer
// than any fixed page count, and servers that never finish a list.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "api/api_client.h"
#include "core/cache.h"
#include "core/sqlite_db.h"
#include "core/sync_engine.h"

namespace kova {
namespace {

// How the server pages one list.
enum class Paging {
  Normal,       // `total` rows, `per_page` at a time, then done
  StuckCursor,  // rows every time, never done, the cursor never moves
  Empty,        // no rows at all, although the fingerprint counts `total`
};

struct Script {
  Paging products = Paging::Normal;
  Paging customers = Paging::Normal;
  int total_products = 10;
  int total_customers = 3;
  int per_page = 500;
  std::string customers_max_updated = "2025-09-04 10:00:00";
};

class SyncServer {
 public:
  explicit SyncServer(Script script) : _script(std::move(script)) {
    _server.Get(R"(/sales/desktop-api/v1/sync/([a-z-]+)/)",
                [this](const httplib::Request& req, httplib::Response& res) {
                  ++requests;
                  res.set_content(Json{{"ok", true}, {"data", _answer(req.matches[1], req)}}.dump(),
                                  "application/json");
                });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~SyncServer() {
    _server.stop();
    _thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  std::atomic<int> requests{0};

 private:
  Json _answer(const std::string& what, const httplib::Request& req) const {
    if (what == "fingerprint")
      return {
          {"products", {{"count", _script.total_products}, {"max_id", _script.total_products}}},
          {"customers",
           {{"count", _script.total_customers}, {"max_updated", _script.customers_max_updated}}}};
    if (what == "products")
      return _page(req, _script.products, _script.total_products, "prod_id", "P");
    if (what == "customers")
      return _page(req, _script.customers, _script.total_customers, "t_id", "C");
    if (what == "categories") return {{"results", Json::array({{{"t_id", 1}, {"name", "Tea"}}})}};
    if (what == "lists") return {{"order_bookers", Json::array()}, {"sale_areas", Json::array()}};
    return {{"results", Json::array()}};
  }
  Json _page(const httplib::Request& req, Paging paging, int total, const char* id_key,
             const char* prefix) const {
    const long long cursor = std::stoll(req.get_param_value("cursor"));
    const int per_page = _script.per_page;
    Json rows = Json::array();
    auto row = [&](long long id) {
      return Json{{id_key, id},
                  {"code", prefix + std::to_string(id)},
                  {"name", prefix + std::to_string(id)}};
    };
    switch (paging) {
      case Paging::Empty: return {{"results", rows}, {"next_cursor", 0}, {"done", true}};
      case Paging::StuckCursor:
        rows.push_back(row(1));
        return {{"results", rows}, {"next_cursor", 1}, {"done", false}};
      case Paging::Normal: break;
    }
    long long id = cursor;
    while (id < total && static_cast<int>(rows.size()) < per_page) rows.push_back(row(++id));
    const bool done = id >= total;
    return {{"results", rows}, {"next_cursor", done ? 0 : id}, {"done", done}};
  }

  Script _script;
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
};

class SyncPagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cache.open("1:1"));
    // A catalogue and a watermark from an earlier complete run.
    ASSERT_TRUE(cache.begin_product_stage());
    cache.stage_products(Json::array({{{"prod_id", 7}, {"code", "OLD"}, {"name", "Old tea"}}}));
    ASSERT_TRUE(cache.commit_product_stage());
    cache.set_meta("products_signature", "1:7");
    cache.set_meta("customers_since", "2025-01-01 00:00:00");
  }
  void expect_old_catalogue() {
    EXPECT_EQ(cache.counts()["products"], 1);
    EXPECT_TRUE(cache.product_by_code("OLD"));
    EXPECT_EQ(cache.get_meta("products_signature"), "1:7");
    EXPECT_EQ(cache.get_meta("last_sync"), "");
  }
  QTemporaryDir dir;
  Cache cache{dir.path().toStdString()};
};

// A server that pages one row at a time needs more than 200 pages here, as 500,000
// products need 1,000 full pages; the pull still runs to the end.
TEST_F(SyncPagingTest, LongListsArePulledToTheEnd) {
  Script script;
  script.total_products = 201;
  script.total_customers = 201;
  script.per_page = 1;
  SyncServer server(script);
  ApiClient client(server.url(), 2, 10);
  const SyncResult result = SyncEngine(client, cache).run(true);
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.products, 201);
  EXPECT_EQ(result.customers, 201);
  EXPECT_EQ(cache.counts()["products"], 201);
  EXPECT_EQ(cache.counts()["customers"], 201);
  EXPECT_FALSE(cache.product_by_code("OLD"));
  EXPECT_EQ(cache.get_meta("products_signature"), "201:201");
  EXPECT_EQ(cache.get_meta("customers_since"), "2025-09-04 10:00:00");
  EXPECT_EQ(SyncEngine::summary(result), "Synced 201 product(s), 201 customer(s).");
}

// A product pull that does not end properly is a failure that says how far it got, and
// the catalogue the till sells from stays as it was.
TEST_F(SyncPagingTest, UnfinishedProductPullFailsAndKeepsTheOldCatalogue) {
  const struct {
    const char* name;
    Paging paging;
    const char* says;
  } cases[] = {
      {"cursor never moves", Paging::StuckCursor,
       "the server's product list did not move past position 1 after 2 rows"},
      {"no rows at all", Paging::Empty, "the server sent no products although it counts 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.products = c.paging;
    SyncServer server(script);
    ApiClient client(server.url(), 2, 10);
    const SyncResult result = SyncEngine(client, cache).run(true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(*result.error, std::string(c.says) + "; the previous 1 product(s) are kept");
    EXPECT_EQ(result.products, 0);
    EXPECT_EQ(SyncEngine::summary(result), "Catalogue sync failed: " + *result.error);
    expect_old_catalogue();
    EXPECT_EQ(result.customers, 3);  // the other steps did their work
    EXPECT_EQ(cache.counts()["categories"], 1);
  }
}

// A customer pull cut short keeps the rows it got but not the watermark, so the customers
// it missed are asked for again next time.
TEST_F(SyncPagingTest, UnfinishedCustomerPullKeepsTheOldWatermark) {
  Script script;
  script.customers = Paging::StuckCursor;
  SyncServer server(script);
  ApiClient client(server.url(), 2, 10);
  const SyncResult result = SyncEngine(client, cache).run(true);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(*result.error,
            "the server's customer list did not move past position 1 after 2 rows; 2 customer(s) "
            "kept, the rest "
            "are asked for again next time");
  EXPECT_EQ(cache.get_meta("customers_since"), "2025-01-01 00:00:00");
  EXPECT_EQ(cache.counts()["customers"], 1);
  EXPECT_EQ(result.products, 10);  // the product step still ran
}

// A product stage that cannot be prepared (here a leftover view under the stage's name)
// is reported, not passed over as "up to date".
TEST_F(SyncPagingTest, StageThatCannotBeginIsAFailure) {
  {
    SqliteDb raw;
    ASSERT_TRUE(raw.open(cache.path()));
    ASSERT_TRUE(raw.exec("CREATE VIEW products_stage_fts AS SELECT 1")) << raw.last_error();
  }
  SyncServer server(Script{});
  ApiClient client(server.url(), 2, 10);
  const SyncResult result = SyncEngine(client, cache).run(true);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(
      *result.error,
      "the local copy could not prepare a new product list; the previous 1 product(s) are kept");
  expect_old_catalogue();
}

}  // namespace
}  // namespace kova
