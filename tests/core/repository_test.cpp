/*
 * Runs the repository against a live development server and a real cache file to pin down which of
 * the two answers each call. The tests share one server, while the cache and the signed-in client
 * are made anew for each test. Faults switched on at the server, or a client pointed at an
 * unreachable address, stand in for an outage. After a call, take_last_call_online tells how it
 * went: true when the server answered, false when it was tried in vain, empty when it was not
 * asked.
 */
#include "core/repository.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "api/errors.h"
#include "core/cache.h"
#include "core/clock.h"
#include "core/session_cache.h"
#include "live_server.h"

namespace kova {
namespace {

using test::DevServer;
using test::DevServerOptions;

class RepositoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DevServer(DevServerOptions{120, 20, true, {}}); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(cache.open("1:1"));
    client = test::signed_in_client(*server);
    // The server outlives each test, so a fault left unspent by one would otherwise strike the
    // next.
    test::switch_faults(*server, Json{{"clear", true}});
  }
  // One cached product whose code the server knows, with a cached price the server does not have.
  void cache_product() {
    // The row is the server's own, so both sides know the code and only the prices tell them
    // apart. A cached answer shows 777, worked out from l_sale_price, and not the 1 stored as
    // price.
    Json row = client->scan_barcode("P105");
    row["l_sale_price"] = 777;
    row["price"] = 1;
    cache.begin_product_stage();
    cache.stage_products(Json::array({row}));
    cache.commit_product_stage();
  }
  static DevServer* server;
  QTemporaryDir dir;
  Cache cache{dir.path().toStdString()};
  std::unique_ptr<ApiClient> client;
};
DevServer* RepositoryTest::server = nullptr;

TEST_F(RepositoryTest, BootstrapIsRememberedAndUsedOfflineOrBehindAGatewayError) {
  auto store = std::make_shared<SessionCache>(dir.path().toStdString());
  ASSERT_TRUE(store->save("demo", "demo", client->session_info()));
  Repository online(*client, &cache, store);
  const Json b = online.bootstrap();
  EXPECT_FALSE(online.bootstrap_from_cache());
  EXPECT_TRUE(b.contains("settings"));
  // The online bootstrap has been stored under the user's name, which is what the two fallbacks
  // below read.
  ASSERT_TRUE(store->bootstrap("demo").has_value());
  ASSERT_TRUE(online.clock_offset_ms().has_value());
  EXPECT_LT(std::llabs(*online.clock_offset_ms()), 60000);  // same machine, same zone

  Repository offline(*client, &cache, store);
  offline.set_offline(true);
  EXPECT_EQ(offline.bootstrap(), b);
  EXPECT_TRUE(offline.bootstrap_from_cache());
  // Without a server answer there is no offset to measure, so the server's date falls back to the
  // local clock.
  EXPECT_FALSE(offline.clock_offset_ms().has_value());
  EXPECT_EQ(offline.server_today(), Clock::current().today());

  test::switch_faults(
      *server, Json{{"error_pages", {{"path", "bootstrap"}, {"status", 502}, {"count", 1}}}});
  Repository behind_gateway(*client, &cache, store);
  EXPECT_EQ(behind_gateway.bootstrap(), b);
  EXPECT_TRUE(behind_gateway.bootstrap_from_cache());

  // With no session store there is nothing to fall back on, so the same 502 reaches the caller.
  // The fault is armed again because its count of 1 was spent by the bootstrap before.
  Repository forgotten(*client, &cache, nullptr);
  test::switch_faults(
      *server, Json{{"error_pages", {{"path", "bootstrap"}, {"status", 502}, {"count", 1}}}});
  EXPECT_THROW(forgotten.bootstrap(), ApiError);
}

TEST_F(RepositoryTest, ScannedCodeComesFromTheServerAndFromTheCacheOnlyWhenUnreachable) {
  cache_product();
  Repository repo(*client, &cache);
  repo.bootstrap();
  const Json live = repo.scan_barcode("P105");
  EXPECT_FALSE(repo.last_lookup_was_cached());
  EXPECT_EQ(repo.take_last_call_online(), std::optional<bool>(true));
  // Reading the outcome also clears it, so a second read is empty until another call is made.
  EXPECT_EQ(repo.take_last_call_online(), std::nullopt);
  EXPECT_NE(live.value("price", 0.0), 777.0);

  // An unknown code is a real answer from the server: it is passed on as an error and still counts
  // as online.
  try {
    repo.scan_barcode("NO-SUCH-CODE");
    FAIL() << "no error";
  } catch (const OfflineError&) {
    FAIL() << "counted as unreachable";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), "product_not_found");
  }
  EXPECT_EQ(repo.take_last_call_online(), std::optional<bool>(true));

  ApiClient gone(test::unreachable_url(), 1, 2);
  Repository cut_off(gone, &cache);
  const Json cached = cut_off.scan_barcode("P105");
  EXPECT_TRUE(cut_off.last_lookup_was_cached());
  EXPECT_EQ(cut_off.take_last_call_online(), std::optional<bool>(false));
  EXPECT_EQ(cached.value("price", 0.0), 777.0);  // repriced from the cached rate column
  // A code the cache lacks as well gives the connection error, not a "not found".
  EXPECT_THROW(cut_off.scan_barcode("P999999"), OfflineError);
  EXPECT_EQ(cut_off.take_last_call_online(), std::optional<bool>(false));

  // When the cache is trusted, a code found there is returned without asking the server, even one
  // that cannot be reached.
  cut_off.set_trust_cache(true);
  cut_off.scan_barcode("P105");
  EXPECT_EQ(cut_off.take_last_call_online(), std::nullopt);  // no attempt was made
}

// A read time-out and a gateway's error page mean the server did not really answer: the
// scan falls back to the cache exactly as it does when nothing listens.
TEST_F(RepositoryTest, ScanFallsBackToTheCacheWheneverTheServerDidNotReallyAnswer) {
  cache_product();
  const struct {
    const char* name;
    Json faults;
  } cases[] = {
      {"read time-out", Json{{"delay", {{"path", "barcode"}, {"seconds", 3.0}, {"count", 1}}}}},
      {"gateway error page",
       Json{{"error_pages", {{"path", "barcode"}, {"status", 502}, {"count", 1}}}}},
      {"gateway time-out page",
       Json{{"error_pages", {{"path", "barcode"}, {"status", 504}, {"count", 1}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClient quick(server->url(), 2, 1);  // gives up after one second of silence
    // Each case signs in before its fault is armed, and the fault has a count of 1, so the scan is
    // the call that meets it.
    quick.login("demo", "demo", 0, 0, false);
    Repository repo(quick, &cache);
    test::switch_faults(*server, Json{{"clear", true}});
    test::switch_faults(*server, c.faults);
    const Json row = repo.scan_barcode("P105");
    EXPECT_TRUE(repo.last_lookup_was_cached());
    EXPECT_EQ(row.value("price", 0.0), 777.0);
    EXPECT_EQ(repo.take_last_call_online(), std::optional<bool>(false));
  }
  test::switch_faults(*server, Json{{"clear", true}});
  Repository repo(*client, &cache);
  test::switch_faults(*server,
                      Json{{"error_pages", {{"path", "products"}, {"status", 502}, {"count", 1}}}});
  // A search tries the cache first, so after a miss there and a 502 nothing is left to return. The
  // error is thrown and the call counts as not online.
  EXPECT_THROW(repo.search_products("NOT-IN-THE-CACHE", "code"), ApiError);
  EXPECT_EQ(repo.take_last_call_online(), std::optional<bool>(false));
}

TEST_F(RepositoryTest, CandidateListsComeFromTheCacheFirst) {
  cache_product();
  Repository repo(*client, &cache);
  repo.bootstrap();
  const Json hits = repo.search_products("P105", "code");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].value("price", 0.0), 777.0);
  EXPECT_EQ(repo.take_last_call_online(), std::nullopt);

  const Json from_server = repo.search_products("P110", "code");  // not cached: the server finds it
  EXPECT_FALSE(from_server.empty());
  EXPECT_EQ(repo.take_last_call_online(), std::optional<bool>(true));

  // The server found P110 just now, yet offline it is missing: hits from a server search are not
  // put into the cache. Offline mode gives an empty list, while the cut-off client below, which
  // does try the server, throws.
  repo.set_offline(true);
  EXPECT_TRUE(repo.search_products("P110", "code").empty());
  EXPECT_EQ(repo.take_last_call_online(), std::nullopt);

  ApiClient gone(test::unreachable_url(), 1, 2);
  Repository cut_off(gone, &cache);
  EXPECT_THROW(cut_off.search_products("P110", "code"), OfflineError);
  EXPECT_EQ(cut_off.take_last_call_online(), std::optional<bool>(false));
}

TEST_F(RepositoryTest, CreatedCustomerCanBeFoundOfflineAtOnce) {
  cache_product();
  Repository repo(*client, &cache);
  // Creating a customer needs the server, but the new row also goes into the cache, so the offline
  // search finds it by part of the name with the same id.
  const Json made = repo.create_customer("Zubair Test", "Street 1", "03001234567");
  EXPECT_EQ(repo.take_last_call_online(), std::optional<bool>(true));
  repo.set_offline(true);
  const Json found = repo.search_customers("Zubair");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["t_id"], made["t_id"]);
}

TEST_F(RepositoryTest, PassThroughsReachTheServer) {
  Repository repo(*client, &cache);
  EXPECT_GT(repo.next_invoice_no(), 0);
  EXPECT_TRUE(repo.list_invoices().is_array());
  EXPECT_TRUE(repo.temp_list().is_array());
  EXPECT_TRUE(repo.ping().is_object());
}

TEST_F(RepositoryTest, FlagsReadTextsLeniently) {
  auto store = std::make_shared<SessionCache>(dir.path().toStdString());
  ASSERT_TRUE(store->save("demo", "demo", client->session_info()));
  // Written straight into the store, so that the offline bootstrap below loads exactly these
  // values.
  ASSERT_TRUE(store->save_bootstrap("demo", Json{{"settings",
                                                  {{"a", "Yes"},
                                                   {"b", " on "},
                                                   {"c", 1},
                                                   {"d", "0"},
                                                   {"e", "false"},
                                                   {"f", ""},
                                                   {"g", true},
                                                   {"n", nullptr}}},
                                                 {"allowed_features", {"sale_returns"}},
                                                 {"cash_bank_id", "4"}}));
  Repository repo(*client, &cache, store);
  repo.set_offline(true);
  repo.bootstrap();
  for (const char* yes : {"a", "b", "c", "g"}) EXPECT_TRUE(repo.flag(yes)) << yes;
  // The default passed is true, so a false result proves the value itself was read; an empty text
  // counts as no.
  for (const char* no : {"d", "e", "f"}) EXPECT_FALSE(repo.flag(no, true)) << no;
  // A null setting is treated like a missing one and takes the default.
  EXPECT_TRUE(repo.flag("n", true));
  EXPECT_TRUE(repo.flag("missing", true));
  EXPECT_EQ(repo.setting("n", "dflt"), "dflt");
  EXPECT_TRUE(repo.has_feature("sale_returns"));
  EXPECT_FALSE(repo.has_feature("edit_sale_bill"));
  // The id was stored as the text "4" and is read as a number.
  EXPECT_EQ(repo.cash_bank_id(), 4);
  EXPECT_TRUE(repo.banks().empty());
}

}  // namespace
}  // namespace kova
