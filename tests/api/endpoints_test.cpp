// The wire of every desktop endpoint: method, path, query and JSON body.
#include <gtest/gtest.h>

#include <functional>

#include "api/api_client.h"
#include "scripted_server.h"

namespace kova {
namespace {

using test::ScriptedServer;
using Query = std::map<std::string, std::string>;

// One row of the endpoint table: a client call together with the request it must put on the wire.
// The parameterised test runs once per row.
struct Wire {
  const char* name;
  // Returns the client's result, so the test can check the decoded answer as well as the request.
  std::function<Json(ApiClient&)> call;
  std::string method;
  std::string path;  // after the API prefix
  // Values as the server sees them after URL decoding, all as text, so a number passed to the
  // client appears here as "50".
  Query query;
  // The test takes null to mean that the request must have no body at all, which differs from the
  // empty object temp_delete sends.
  Json body;  // null for a GET
};

// Shared by the calls and the expected bodies, so both sides use the same sale. The explicit array
// makes the empty product list "[]" rather than null.
const Json kSale = {{"customer", "Bo"}, {"products", Json::array()}};

// Many rows leave out optional arguments on purpose and so pin the client's defaults:
// temp_save(kSale) must still send tx "sale", temp_id 0 and an empty customer_name. Other rows
// pass them all, as save_invoice_full does with 41 and "9". A changed default therefore fails
// here.
std::vector<Wire> wires() {
  return {
      {"ping", [](ApiClient& c) { return c.ping(); }, "GET", "ping/", {}, nullptr},
      {"bootstrap", [](ApiClient& c) { return c.bootstrap(); }, "GET", "bootstrap/", {}, nullptr},
      {"next_invoice_no",
       [](ApiClient& c) { return c.next_invoice_no(); },
       "GET",
       "invoice/next-no/",
       {{"tx", "sale"}},
       nullptr},
      {"save_invoice_minimal",
       [](ApiClient& c) { return c.save_invoice(kSale, "u-1"); },
       "POST",
       "invoice/save/",
       {},
       {{"sale", kSale}, {"client_txn_id", "u-1"}, {"confirm_duplicate", false}}},
      {"save_invoice_full",
       [](ApiClient& c) { return c.save_invoice(kSale, "u-2", true, 41, "9"); },
       "POST",
       "invoice/save/",
       {},
       {{"sale", kSale},
        {"client_txn_id", "u-2"},
        {"confirm_duplicate", true},
        {"ref_sale_invoice", 41},
        {"temp_invoice_id", "9"}}},
      {"update_invoice",
       [](ApiClient& c) { return c.update_invoice(57, kSale); },
       "POST",
       "invoice/57/update/",
       {},
       {{"sale", kSale}, {"client_txn_id", ""}, {"confirm_duplicate", false}}},
      {"update_invoice_return_ref",
       [](ApiClient& c) { return c.update_invoice(57, kSale, "u-3", false, 12); },
       "POST",
       "invoice/57/update/",
       {},
       {{"sale", kSale},
        {"client_txn_id", "u-3"},
        {"confirm_duplicate", false},
        {"ref_sale_invoice", 12}}},
      {"get_invoice_return",
       [](ApiClient& c) { return c.get_invoice(57, "return"); },
       "GET",
       "invoice/57/",
       {{"tx", "return"}},
       nullptr},
      {"list_invoices_empty_term",
       [](ApiClient& c) { return c.list_invoices(); },
       "GET",
       "invoice/list/",
       {{"tx", "sale"}, {"q", ""}, {"limit", "50"}},
       nullptr},
      {"delete_invoice",
       [](ApiClient& c) { return c.delete_invoice(8, "return"); },
       "POST",
       "invoice/8/delete/",
       {},
       {{"tx", "return"}}},
      {"temp_list",
       [](ApiClient& c) { return c.temp_list(); },
       "GET",
       "temp/",
       {{"tx", "sale"}},
       nullptr},
      {"temp_save",
       [](ApiClient& c) { return c.temp_save(kSale); },
       "POST",
       "temp/save/",
       {},
       {{"sale", kSale}, {"tx", "sale"}, {"temp_id", 0}, {"customer_name", ""}}},
      {"temp_get", [](ApiClient& c) { return c.temp_get(5); }, "GET", "temp/5/", {}, nullptr},
      {"temp_delete",
       [](ApiClient& c) { return c.temp_delete(5); },
       "POST",
       "temp/5/delete/",
       {},
       Json::object()},
      {"search_products_list_rate",
       [](ApiClient& c) { return c.search_products("tea & milk", "name", "wholesale", "1"); },
       "GET",
       "products/search/",
       {{"q", "tea & milk"},
        {"field", "name"},
        {"rate_type", "wholesale"},
        {"list_rate_mode", "1"},
        {"limit", "25"}},
       nullptr},
      {"scan_barcode",
       [](ApiClient& c) { return c.scan_barcode("4006381333931"); },
       "GET",
       "products/barcode/",
       {{"code", "4006381333931"}, {"rate_type", "local_sale"}, {"list_rate_mode", "0"}},
       nullptr},
      {"search_customers",
       [](ApiClient& c) { return c.search_customers(""); },
       "GET",
       "customers/search/",
       {{"q", ""}, {"area_id", "0"}, {"limit", "25"}},
       nullptr},
      {"create_customer",
       [](ApiClient& c) { return c.create_customer("Bo"); },
       "POST",
       "customers/create/",
       {},
       {{"name", "Bo"}, {"address", ""}, {"phone", ""}}},
      {"cash_customer_lookup",
       [](ApiClient& c) { return c.cash_customer_lookup("0300"); },
       "GET",
       "cash-customer/lookup/",
       {{"phone", "0300"}, {"limit", "10"}},
       nullptr},
      {"claim_terminal",
       [](ApiClient& c) { return c.claim_terminal("dev1"); },
       "POST",
       "terminal/claim/",
       {},
       {{"device_id", "dev1"}, {"hostname", ""}, {"preferred", ""}}},
      {"offline_next_seq",
       [](ApiClient& c) { return c.offline_next_seq("A", "250904"); },
       "GET",
       "offline/next-seq/",
       {{"terminal", "A"}, {"date", "250904"}},
       nullptr},
      {"offline_lookup",
       [](ApiClient& c) { return c.offline_lookup("", "OFF-A-250904-3"); },
       "GET",
       "offline/lookup/",
       {{"client_txn_id", ""}, {"offline_no", "OFF-A-250904-3"}},
       nullptr},
      {"sync_fingerprint",
       [](ApiClient& c) { return c.sync_fingerprint(); },
       "GET",
       "sync/fingerprint/",
       {},
       nullptr},
      {"sync_products",
       [](ApiClient& c) { return c.sync_products(); },
       "GET",
       "sync/products/",
       {{"cursor", "0"}, {"limit", "500"}},
       nullptr},
      {"sync_customers",
       [](ApiClient& c) { return c.sync_customers("", 120, 200); },
       "GET",
       "sync/customers/",
       {{"since", ""}, {"cursor", "120"}, {"limit", "200"}},
       nullptr},
      {"sync_categories",
       [](ApiClient& c) { return c.sync_categories(); },
       "GET",
       "sync/categories/",
       {},
       nullptr},
      {"sync_lists",
       [](ApiClient& c) { return c.sync_lists(); },
       "GET",
       "sync/lists/",
       {},
       nullptr},
      {"sync_restaurant_tables",
       [](ApiClient& c) { return c.sync_restaurant_tables(); },
       "GET",
       "sync/restaurant-tables/",
       {},
       nullptr},
  };
}

class Endpoint : public ::testing::TestWithParam<Wire> {};

// Starts a fresh server and client for each row, makes the row's call and compares the one
// recorded request with the row, part by part.
TEST_P(Endpoint, SendsItsContract) {
  const Wire w = GetParam();
  ScriptedServer server;
  // Every request gets the same answer, whichever endpoint it is for; only what the client sends
  // is under test. Each answer also sets the CSRF cookie that the POST check below relies on.
  server.set_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "csrftoken=t1; Path=/");
    ScriptedServer::json(res, 200, R"({"ok": true, "data": {"echo": 1}})");
  });
  ApiClient client(server.url(), 2, 5);
  client.ping();  // the CSRF cookie is known, so only the call itself follows
  // Drops the record of the ping, so the count below covers the row's own call alone.
  server.clear();
  // The client hands back the content of "data" without the surrounding "ok" envelope. The extra
  // parentheses keep the macro from splitting the braces at their comma.
  EXPECT_EQ(w.call(client), (Json{{"echo", 1}}));
  const auto all = server.requests();
  // ASSERT stops the test here, since all[0] would be invalid with no request recorded. An extra
  // request fails it too.
  ASSERT_EQ(all.size(), 1u);
  const auto& r = all[0];
  EXPECT_EQ(r.method, w.method);
  EXPECT_EQ(r.path, "/sales/desktop-api/v1/" + w.path);
  EXPECT_EQ(r.query, w.query);
  if (w.body.is_null()) {
    EXPECT_EQ(r.body, "");
  } else {
    // Compared as parsed JSON, so spacing in the body does not matter.
    EXPECT_EQ(Json::parse(r.body), w.body);
    // Checked for POST rows only: the token from the cookie must come back in the header.
    EXPECT_EQ(r.header("X-CSRFToken"), "t1");
  }
}

// Turns each row into its own test, named after the row. The names must be unique and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Desktop, Endpoint, ::testing::ValuesIn(wires()),
                         [](const auto& info) { return std::string(info.param.name); });

// Optional members must be left out, not sent as 0 or "". Passing the empty values explicitly
// shows that the values themselves decide this, not just the omitted arguments.
TEST(Endpoint, SaveInvoiceSendsExactlyTheThreeMembers) {
  ScriptedServer server;
  ApiClient client(server.url(), 2, 5);
  client.save_invoice(kSale, "u-1", false, 0, "");
  // at(0) throws when no such request was recorded, which fails the test instead of reading past
  // the end.
  const Json body =
      Json::parse(server.requests_to("/sales/desktop-api/v1/invoice/save/").at(0).body);
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  // Compares the names in the order they are sent, which is not alphabetical, so a reordered
  // member fails as well as an added one.
  EXPECT_EQ(keys, (std::vector<std::string>{"sale", "client_txn_id", "confirm_duplicate"}));
}

TEST(Endpoint, NoParametersMeansNoQueryString) {
  ScriptedServer server;
  ApiClient client(server.url(), 2, 5);
  client.bootstrap();
  client.list_invoices("sale", "a b/c?&=");
  const auto all = server.requests();
  ASSERT_EQ(all.size(), 2u);
  // target is the raw request line with any query string, so equality also rules out a bare "?" at
  // the end.
  EXPECT_EQ(all[0].target, "/sales/desktop-api/v1/bootstrap/");
  // The term is full of characters that have a meaning in a URL. Sent unescaped, the "&" would end
  // the value early; getting it back whole shows that it was encoded.
  EXPECT_EQ(all[1].query.at("q"), "a b/c?&=");
}

}  // namespace
}  // namespace kova
