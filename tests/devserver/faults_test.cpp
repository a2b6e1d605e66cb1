// Fault switches of the demo server: each mode as a till would meet it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dev_client.h"
#include "support/devserver_process.h"

namespace kova::test {
namespace {

// Puts one shared server into a faulty state through control(), then sends ordinary requests
// through the signed-in client c and checks what comes back, where status 0 means no reply
// arrived. Each test gets a new client and login, but the server, with the invoices and orders
// saved so far, lives as long as the suite. TearDown therefore resets the switches before the next
// SetUp signs in. Control commands travel over a separate client, so they do not depend on the
// session or connection under test.
class DevServerFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DevServer(DevServerOptions{30, 5, true, {}}); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // The 2.0 second timeout is tied to the delay test: its 4 second delay has to be longer than
    // this.
    c = std::make_unique<DevClient>(server->port(), 2.0);
    ASSERT_TRUE(c->login("demo").ok());
  }
  // Runs after a failed assertion too, so an ignore_client_ref left on by a test that stopped
  // halfway does not carry over to the next one.
  void TearDown() override { control({{"clear", true}, {"down", false}}); }
  Reply control(const Json& command) {
    DevClient direct(server->port());
    return direct.post("/__control__/", command);
  }
  // Reads the data without checking the status, so call it while product requests are still being
  // answered.
  Json product(const std::string& code) {
    return c->get(DevClient::api("products/barcode") + "?code=" + code).data();
  }
  static DevServer* server;
  std::unique_ptr<DevClient> c;
};
DevServer* DevServerFaults::server = nullptr;

TEST_F(DevServerFaults, DroppedReplyAfterSaveIsRepairedByTheSameTransactionId) {
  // The count of 1 uses the fault up on the first save, so the repeat further down gets its reply.
  ASSERT_TRUE(control({{"drop_after_save", 1}}).ok());
  const Json sale = priced_sale(Json::array({product("P104")}), Json::array({1}));
  const std::string txn = new_txn_id();
  // With confirm_duplicate set, an equal sale already on the server cannot turn the result into a
  // 409, and the transaction id alone decides.
  const Json body = {{"sale", sale}, {"client_txn_id", txn}, {"confirm_duplicate", true}};
  EXPECT_EQ(c->post(DevClient::api("invoice/save"), body).status, 0);  // no reply at all
  // Shows that the invoice was stored before the connection dropped: a lost reply is not a lost
  // sale.
  const Json lookup = c->get(DevClient::api("offline/lookup") + "?client_txn_id=" + txn).data();
  EXPECT_TRUE(lookup["found"].get<bool>());
  const Reply again = c->post(DevClient::api("invoice/save"), body);
  ASSERT_TRUE(again.ok()) << again.text;
  EXPECT_TRUE(again.data()["replayed"].get<bool>());
  EXPECT_EQ(again.data()["invoice_no"], lookup["invoice_no"]);
}

// A server that knows nothing of the till's client_ref: a repeat without the order's
// number makes a second order, and nothing it answers names the reference.
TEST_F(DevServerFaults, IgnoringClientRefMakesARepeatANewOrderUntilCleared) {
  // Sends no order_no, so the reference is all that could tie a repeat to an earlier order. A
  // reply without a number gives 0.
  const auto save = [this](const std::string& ref) {
    const Json items = Json::array({{{"product_id", 7}, {"qty", 1.0}, {"rate", 80.0}}});
    const Json body = {{"mode", "takeaway"},
                       {"client_ref", ref},
                       {"local_ref", ref},
                       {"items", items},
                       {"totals", {{"sub_total", 80.0}}}};
    const Reply r = c->post("/restaurant/sales/api/order/save-open/", body);
    EXPECT_TRUE(r.ok()) << r.text;
    return r.data().value("order_no", Json(0)).get<long long>();
  };
  ASSERT_TRUE(control({{"ignore_client_ref", true}}).ok());
  const long long first = save("ref-ignored");
  EXPECT_NE(save("ref-ignored"), first);
  const Json doc = c->get("/restaurant/sales/api/order/" + std::to_string(first) + "/").data();
  EXPECT_EQ(doc["header"].value("client_ref", Json("")), "");
  ASSERT_TRUE(control({{"clear", true}}).ok());
  // A new reference is needed here, because the orders saved above were stored without theirs.
  const long long known = save("ref-known");
  EXPECT_EQ(save("ref-known"), known);
  // The switch takes a JSON boolean; the number 1 is refused, not read as true.
  EXPECT_EQ(control({{"ignore_client_ref", 1}}).status, 400);
}

TEST_F(DevServerFaults, ErrorPagesAreHtmlThenNormalRepliesReturn) {
  for (int status : {502, 503, 500}) {
    // One page per status: the first ping gets the error, the second is answered normally.
    ASSERT_TRUE(control({{"error_pages", {{"status", status}, {"count", 1}}}}).ok());
    const Reply r = c->get(DevClient::api("ping"));
    EXPECT_EQ(r.status, status);
    EXPECT_TRUE(r.body.is_null());
    EXPECT_NE(r.content_type.find("text/html"), std::string::npos);
    EXPECT_TRUE(c->get(DevClient::api("ping")).ok());
  }
}

TEST_F(DevServerFaults, DelayOutlastsTheReadTimeout) {
  ASSERT_TRUE(control({{"delay", {{"path", "bootstrap"}, {"seconds", 4}, {"count", 1}}}}).ok());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c->get(DevClient::api("bootstrap")).status, 0);
  // Waiting about 2 seconds proves a timeout and not a refused connection; 1900 ms leaves a little
  // room for timer differences.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_TRUE(c->get(DevClient::api("ping")).ok());  // other paths are not delayed
}

TEST_F(DevServerFaults, ExpiredSessionGives401AndPagesRedirect) {
  ASSERT_TRUE(control({{"expire_sessions", true}}).ok());
  EXPECT_EQ(c->get(DevClient::api("bootstrap")).status, 401);
  EXPECT_EQ(c->get("/invoices/invoice-templates/t1/1001/sale/").status, 302);
  // The switch ends the sessions that exist but does not block new ones, so signing in again is
  // enough to recover.
  ASSERT_TRUE(c->login("demo").ok());
  EXPECT_TRUE(c->get(DevClient::api("bootstrap")).ok());
}

TEST_F(DevServerFaults, DownRefusesConnectionsUntilBroughtBackOnTheControlPort) {
  const Reply r = control({{"down", true}});
  ASSERT_TRUE(r.ok());
  // This must be taken from the reply to the down command, as the main port cannot be asked once
  // it refuses connections.
  const int control_port = r.data()["control_port"];
  ASSERT_GT(control_port, 0);
  EXPECT_EQ(DevClient(server->port()).get(DevClient::api("ping")).status, 0);
  EXPECT_EQ(c->get(DevClient::api("ping")).status, 0);  // a kept-alive connection is closed too
  DevClient side(control_port);
  ASSERT_TRUE(side.post("/__control__/", {{"down", false}}).ok());
  bool back = false;
  // The port may open a little after the control reply, so this tries up to 100 times with 100 ms
  // pauses, about 10 seconds of waiting in total.
  for (int i = 0; i < 100 && !back; ++i) {
    back = DevClient(server->port()).get(DevClient::api("ping")).ok();
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(back);
  // No new login is made: the session from SetUp is still valid after the outage.
  EXPECT_TRUE(c->get(DevClient::api("bootstrap")).ok());
}

TEST_F(DevServerFaults, UnknownSwitchIsRefusedAndChangesNothing) {
  const Reply r = control({{"dwon", true}});
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.text.find("dwon"), std::string::npos) << r.text;
  // A valid switch next to a misspelt one shows that the command is checked as a whole before it
  // takes effect; otherwise the ping below would get status 0.
  const Reply mixed = control({{"down", true}, {"dealy", 1}});
  EXPECT_EQ(mixed.status, 400);
  EXPECT_TRUE(
      c->get(DevClient::api("ping")).ok());  // the known switch in it was not applied either
}

}  // namespace
}  // namespace kova::test
