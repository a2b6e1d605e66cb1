// Sign-in choices, the CSRF check and the session rules of the demo server, over HTTP.
#include <gtest/gtest.h>

#include "dev_client.h"
#include "support/devserver_process.h"

namespace kova::test {
namespace {

// Checks who gets in and how refusals look, with each test making its own client, so cookies and
// tokens start empty although the server is shared. Signing in may take several rounds: the server
// answers with a code and a list of choices, and the client repeats the whole login with its
// choice added. After that, a request is judged by its session and, if it changes data, by its
// CSRF token. Refused requests must still come back in the common error form and leave the server
// usable.
class DevServerSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DevServer(DevServerOptions{50, 10, false, {}}); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static DevServer* server;
};
DevServer* DevServerSession::server = nullptr;

TEST_F(DevServerSession, DemoSignsStraightIn) {
  DevClient c(server->port());
  const Reply r = c.login("demo");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.data()["username"], "demo");
  EXPECT_EQ(r.data()["main_pos_business_id"], 1);
  EXPECT_EQ(r.data()["branch"]["branch_id"], 1);
  EXPECT_TRUE(c.has_cookie("sessionid"));
  EXPECT_TRUE(c.get(DevClient::api("bootstrap")).ok());
}

TEST_F(DevServerSession, BranchesUserIsAskedForABranch) {
  DevClient c(server->port());
  Reply r = c.login("branches");
  // A missing choice is not an HTTP error: the status is 200 and the code tells the client to ask.
  // The choices are in the body itself, not in its data.
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.code(), "need_branch");
  ASSERT_EQ(r.body["branches"].size(), 2u);
  EXPECT_EQ(r.body["branches"][1]["branch_id"], 2);
  EXPECT_FALSE(r.body["branches"][1]["label"].get<std::string>().empty());
  r = c.login("branches", 2);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.data()["pos_branch_id"], 2);
}

TEST_F(DevServerSession, CountersUserChoosesBranchThenCounter) {
  DevClient c(server->port());
  // The questions come in a fixed order: the counter is asked for only once the branch is known,
  // because counters belong to a branch.
  EXPECT_EQ(c.login("counters").code(), "need_branch");
  Reply r = c.login("counters", 1);
  EXPECT_EQ(r.code(), "need_sub_tenant");
  ASSERT_EQ(r.body["sub_tenants"].size(), 2u);
  // Taken from the reply, so the test does not depend on how counters are numbered.
  const int counter = r.body["sub_tenants"][1]["sub_tenant_id"].get<int>();
  r = c.login("counters", 1, counter);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.data()["sub_tenant"]["sub_tenant_id"], counter);
  EXPECT_EQ(r.data()["sub_tenant"]["name"], "Counter 2");
  // The counter was offered for branch 1, so the same id is refused together with branch 2.
  EXPECT_EQ(c.login("counters", 2, counter).code(), "invalid_sub_tenant");
}

TEST_F(DevServerSession, WrongPasswordIsRefused) {
  DevClient c(server->port());
  // Fetches a CSRF token first; without one the login could be refused with 403 before the
  // password is looked at.
  c.get(DevClient::api("ping"));
  const Reply r =
      c.post(DevClient::api("session/login"), {{"username", "demo"}, {"password", "nope"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.code(), "invalid_credentials");
}

TEST_F(DevServerSession, UnsafeRequestWithoutMatchingTokenIs403) {
  DevClient c(server->port());
  ASSERT_TRUE(c.login("demo").ok());
  // The cookie still holds the real token while the header now differs, and a valid session does
  // not make up for that.
  c.set_csrf_header("forged");
  Reply r = c.post_raw(DevClient::api("customers/create"), R"({"name":"X"})");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.code(), "csrf_failed");
  // Now both sides are missing. Two absent tokens must not count as a match.
  c.set_csrf_header("");
  c.forget_csrf();
  r = c.post(DevClient::api("customers/create"), {{"name", "X"}});
  EXPECT_EQ(r.status, 403);
  // Any GET hands out a fresh token, after which the same request goes through.
  c.get(DevClient::api("ping"));
  // The session has survived both refusals, so a fresh token is enough and no new login is needed.
  EXPECT_TRUE(c.post(DevClient::api("customers/create"), {{"name", "X"}}).ok());
}

TEST_F(DevServerSession, ApiWithoutSessionIs401AndPageIsRedirected) {
  DevClient c(server->port());
  Reply r = c.get(DevClient::api("bootstrap"));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.code(), "not_authenticated");
  // Pages are opened in a browser, so they lead to the sign-in page, where the API answers with a
  // 401 and a code.
  r = c.get("/invoices/invoice-templates/t1/1001/sale/");
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.location.rfind("/accounts/login/", 0), 0u) << r.location;
  // Ping works without a session, so a till can tell a server it cannot reach from one it is not
  // signed in to.
  EXPECT_EQ(c.get(DevClient::api("ping")).status, 200);
}

TEST_F(DevServerSession, BootstrapCarriesWhatTheTillReads) {
  DevClient c(server->port());
  ASSERT_TRUE(c.login("demo").ok());
  const Reply r = c.get(DevClient::api("bootstrap"));
  ASSERT_TRUE(r.ok());
  const Json& b = r.data();
  for (const char* key : {"settings", "shop", "allowed_features", "banks", "cash_bank_id",
                          "order_bookers", "sale_types", "rate_types", "default_invoice_template",
                          "invoice_templates", "server_time"}) {
    EXPECT_TRUE(b.contains(key)) << key;
  }
  for (const char* flag : {"show_gst", "show_f_tax", "show_pcs", "zero_stock_allow",
                           "sale_invoice_based_on_list_rates"}) {
    EXPECT_TRUE(b["settings"].contains(flag)) << flag;
  }
  for (const char* key : {"name", "address", "phone_1", "footer"})
    EXPECT_TRUE(b["shop"].contains(key)) << key;
  const std::string t = b["server_time"];
  // A date such as 2030-01-31 takes ten characters, so the T stands at index 10.
  EXPECT_EQ(t.find('T'), 10u);
  EXPECT_NE(t.find('.'), std::string::npos);
  // The time must end in a numeric offset such as +05:00. That is six characters long, so its sign
  // is the sixth from the end; a closing Z is not accepted.
  EXPECT_TRUE(t.back() != 'Z' && (t[t.size() - 6] == '+' || t[t.size() - 6] == '-')) << t;
  EXPECT_GT(b["cash_bank_id"].get<int>(), 0);
}

TEST_F(DevServerSession, MalformedRequestsGetEnvelopes) {
  DevClient c(server->port());
  ASSERT_TRUE(c.login("demo").ok());
  struct Case {
    std::string path, body;
    int status;
  };
  // The cases go from broken syntax over a wrong top-level type to wrong types deeper in the body,
  // then an unknown id and an empty name.
  const Case cases[] = {
      {"invoice/save", "{not json", 400},
      {"invoice/save", "[1,2]", 400},
      {"invoice/save", R"({"sale": "text"})", 400},
      {"invoice/save", R"({"sale": {"products": 5}})", 400},
      {"terminal/claim", R"({"device_id": {"a": 1}})", 400},
      {"temp/999999/delete", "{}", 404},
      {"customers/create", R"({"name": ""})", 400},
  };
  for (const auto& k : cases) {
    const Reply r = c.post_raw(DevClient::api(k.path), k.body);
    EXPECT_EQ(r.status, k.status) << k.path << " " << k.body << " -> " << r.text;
    // The default is true, so a reply without an "ok" field fails as well. value() throws if the
    // body is not a JSON object, which also fails the test.
    EXPECT_EQ(r.body.value("ok", true), false) << r.text;
    EXPECT_FALSE(r.body.value("error", std::string()).empty()) << r.text;
  }
  EXPECT_EQ(c.get(DevClient::api("invoice/list") + "?limit=abc").status, 400);
  EXPECT_EQ(c.get(DevClient::api("no/such/endpoint")).code(), "not_found");
  // 5 x 1024 x 1024 spaces are not valid JSON either, so 413 instead of 400 shows that the size is
  // judged before the content.
  const Reply big = c.post_raw(DevClient::api("invoice/save"), std::string(5 * 1024 * 1024, ' '));
  EXPECT_EQ(big.status, 413);
  // The same client must still get an answer after the oversized body was turned away.
  EXPECT_TRUE(c.get(DevClient::api("ping")).ok());
}

}  // namespace
}  // namespace kova::test
