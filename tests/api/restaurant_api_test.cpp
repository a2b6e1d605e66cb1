// The wire of the restaurant client: paths, form fields and JSON bodies.
#include "api/restaurant_api.h"

#include <gtest/gtest.h>

#include <functional>

#include "api/api_client.h"
#include "scripted_server.h"

namespace kova {
namespace {

using test::ScriptedServer;

// One call and the request it has to produce. At most one of form and body is filled. If neither
// is, the request must have an empty body.
struct Wire {
  const char* name;
  std::function<Json(RestaurantApi&)> call;
  std::string method;
  std::string path;
  std::map<std::string, std::string> form;  // for form posts
  Json body;                                // for JSON posts; null otherwise
};

// It has no print member. save_open and kot must send it unchanged, while preprint adds {"print":
// {"size": "80"}} to it.
const Json kOrder = {{"order_type", "DINING"}, {"table_id", 4}, {"items", Json::array()}};

// A limit of 0 goes out as 80, the same as the default, while 20 is kept. The order type is
// upper-cased in the path: "takeaway" becomes TAKEAWAY. The term "dal & rice" contains the form
// separator, so it survives only if the client escapes it.
std::vector<Wire> wires() {
  return {
      {"search_defaults",
       [](RestaurantApi& r) { return r.search_products(); },
       "POST",
       "api/products/image-search/",
       {{"term", ""}, {"cat_id", "0"}, {"limit", "80"}},
       nullptr},
      {"search_zero_limit",
       [](RestaurantApi& r) { return r.search_products("dal & rice", 3, 0); },
       "POST",
       "api/products/image-search/",
       {{"term", "dal & rice"}, {"cat_id", "3"}, {"limit", "80"}},
       nullptr},
      {"search_code_lookup",
       [](RestaurantApi& r) { return r.search_products("A12", 0, 20); },
       "POST",
       "api/products/image-search/",
       {{"term", "A12"}, {"cat_id", "0"}, {"limit", "20"}},
       nullptr},
      {"table_status",
       [](RestaurantApi& r) { return r.table_status(12); },
       "GET",
       "api/tables/12/status/",
       {},
       nullptr},
      {"get_order",
       [](RestaurantApi& r) { return r.get_order(301); },
       "GET",
       "api/order/301/",
       {},
       nullptr},
      {"pending_takeaway",
       [](RestaurantApi& r) { return r.pending_orders("takeaway"); },
       "GET",
       "api/orders/pending/TAKEAWAY/",
       {},
       nullptr},
      {"save_open",
       [](RestaurantApi& r) { return r.save_open(kOrder); },
       "POST",
       "api/order/save-open/",
       {},
       kOrder},
      {"kot", [](RestaurantApi& r) { return r.kot(kOrder); }, "POST", "api/order/kot/", {}, kOrder},
      {"preprint",
       [](RestaurantApi& r) { return r.preprint(kOrder); },
       "POST",
       "api/order/preprint/",
       {},
       {{"order_type", "DINING"},
        {"table_id", 4},
        {"items", Json::array()},
        {"print", {{"size", "80"}}}}},
      {"settle",
       [](RestaurantApi& r) {
         return r.settle({{"order_no", 9}, {"received", 100}});
       },
       "POST",
       "api/order/settle/",
       {},
       {{"order_no", 9}, {"received", 100}}},
      {"cancel_trims_reason",
       [](RestaurantApi& r) {
         // Only the ends are trimmed: "  wrong table \n" goes out as "wrong table", with the inner
         // space kept.
         return r.cancel({{"order_no", 9}, {"reason", "  wrong table \n"}});
       },
       "POST",
       "api/order/cancel/",
       {},
       {{"order_no", 9}, {"reason", "wrong table"}}},
      {"shift_table",
       [](RestaurantApi& r) {
         return r.shift_table({{"order_no", 9}, {"table_id", 6}});
       },
       "POST",
       "api/order/shift-table/",
       {},
       {{"order_no", 9}, {"table_id", 6}}},
  };
}

class RestaurantWire : public ::testing::TestWithParam<Wire> {};

TEST_P(RestaurantWire, SendsItsContract) {
  const Wire w = GetParam();
  ScriptedServer server;
  server.set_handler([](const httplib::Request&, httplib::Response& res) {
    ScriptedServer::json(res, 200, R"({"ok": true, "data": {"order_no": 9}})");
  });
  ApiClient client(server.url(), 2, 5);
  RestaurantApi restaurant(client);
  // The reply wraps the order in data, and the call has to return just that inner object.
  EXPECT_EQ(w.call(restaurant), (Json{{"order_no", 9}}));
  const auto all = server.requests();
  ASSERT_EQ(all.size(), 1u);  // no CSRF warm-up request here
  const auto& r = all[0];
  EXPECT_EQ(r.method, w.method);
  // The target is the raw request line value, query included, so a stray query string fails here
  // as well.
  EXPECT_EQ(r.target, "/restaurant/sales/" + w.path);
  EXPECT_EQ(r.header("Referer"), server.url());
  EXPECT_EQ(r.header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(r.header("Accept"), "application/json");
  // The form is tested first because a form row leaves body null. The GET rows have neither and
  // end up in the last branch.
  if (!w.form.empty()) {
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    // Compared after decoding, so field order and the style of escaping are free, but an extra or
    // missing field fails.
    EXPECT_EQ(test::decode_form(r.body), w.form);
  } else if (!w.body.is_null()) {
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // Parsed before comparing, so spacing and key order in the body do not matter.
    EXPECT_EQ(Json::parse(r.body), w.body);
  } else {
    EXPECT_EQ(r.body, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Restaurant, RestaurantWire, ::testing::ValuesIn(wires()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestaurantApi, AddressFollowsTheClientsServer) {
  // Nothing is contacted in this test. It only builds addresses, so no server has to listen on
  // these ports.
  ApiClient client("http://127.0.0.1:9/", 1, 1);
  RestaurantApi restaurant(client);
  // The base ends in a slash and the path starts with one, and the result must not contain a
  // doubled slash.
  EXPECT_EQ(restaurant.url("/api/order/kot/"),
            "http://127.0.0.1:9/restaurant/sales/api/order/kot/");
  client.set_server_url("127.0.0.1:10");
  EXPECT_EQ(restaurant.url("api/x"), "http://127.0.0.1:10/restaurant/sales/api/x/");
}

}  // namespace
}  // namespace kova
