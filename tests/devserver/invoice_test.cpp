// Saving invoices on the demo server: idempotency, the duplicate question, the pricing
// check, numbering per series, offline lookup and slip numbering.
#include <gtest/gtest.h>

#include "dev_client.h"
#include "support/devserver_process.h"

namespace kova::test {
namespace {

// Saves priced sales over HTTP and checks how the server tells a replay, a possible duplicate and
// a wrong figure apart. A sale is built from products fetched by barcode, priced by priced_sale
// and sent by save() under a transaction id, which identifies the attempt, while the content of
// the sale is what raises the duplicate question. The server and its invoices are shared by the
// suite, so tests use different products or quantities and read the next numbers instead of
// assuming them. Each test signs in with a client of its own.
class DevServerInvoices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DevServer(DevServerOptions{60, 10, false, {}}); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    client = std::make_unique<DevClient>(server->port());
    ASSERT_TRUE(client->login("demo").ok());
  }
  // A failed lookup is recorded but does not stop the test, so a later failure in the same test
  // may only follow from this one.
  Json product(const std::string& code) {
    const Reply r = client->get(DevClient::api("products/barcode") + "?code=" + code +
                                "&rate_type=local_sale&list_rate_mode=0");
    EXPECT_TRUE(r.ok()) << r.text;
    return r.data();
  }
  // Without confirm, a sale equal to a stored one under another id is answered with a question and
  // not saved.
  Reply save(const Json& sale, const std::string& txn, bool confirm = false) {
    return client->post(DevClient::api("invoice/save"),
                        {{"sale", sale}, {"client_txn_id", txn}, {"confirm_duplicate", confirm}});
  }
  static DevServer* server;
  std::unique_ptr<DevClient> client;
};
DevServer* DevServerInvoices::server = nullptr;

TEST_F(DevServerInvoices, SameTransactionIdIsSavedOnce) {
  const Json sale =
      priced_sale(Json::array({product("P103"), product("P109")}), Json::array({2, 1}));
  const std::string txn = new_txn_id();
  const Reply first = save(sale, txn);
  ASSERT_TRUE(first.ok()) << first.text;
  EXPECT_FALSE(first.data()["replayed"].get<bool>());
  // Same sale, same id and no confirmation: the id is recognised before the duplicate question can
  // arise, so this is a success and not a 409.
  const Reply again = save(sale, txn);
  ASSERT_TRUE(again.ok()) << again.text;
  EXPECT_TRUE(again.data()["replayed"].get<bool>());
  EXPECT_EQ(again.data()["invoice_no"], first.data()["invoice_no"]);
  int stored = 0;
  const Reply all = client->get("/__control__/invoices");
  // Each match adds 1 to the count. Looking at the stored list catches a second copy that the
  // matching invoice numbers in the replies would hide.
  for (const auto& inv : all.data()["invoices"]) stored += inv["client_txn_id"] == txn;
  EXPECT_EQ(stored, 1);
}

TEST_F(DevServerInvoices, SameSaleUnderNewIdAsksAboutADuplicate) {
  const Json sale = priced_sale(Json::array({product("P115")}), Json::array({3}));
  ASSERT_TRUE(save(sale, new_txn_id()).ok());
  // The content is the same but the id is new, so this cannot be a replay and the server asks
  // instead of saving.
  const Reply dup = save(sale, new_txn_id());
  EXPECT_EQ(dup.status, 409);
  EXPECT_EQ(dup.code(), "possible_duplicate");
  // A third id with the confirmation goes through, as when a customer really buys the same goods
  // twice.
  const Reply confirmed = save(sale, new_txn_id(), true);
  ASSERT_TRUE(confirmed.ok()) << confirmed.text;
  // A different quantity is a different sale.
  EXPECT_TRUE(
      save(priced_sale(Json::array({product("P115")}), Json::array({4})), new_txn_id()).ok());
}

TEST_F(DevServerInvoices, FiguresThatDoNotAddUpAreRefusedWithTheFirstDifference) {
  // Product 18: GST 17 %, further tax 3 %, pack of 1; product 27: a minimum rate lock.
  Json sale = priced_sale(Json::array({product("P118"), product("P127")}), Json::array({1, 2}));
  // The unchanged figures must pass first; otherwise the refusals below could come from the
  // pricing itself and not from the altered figure.
  ASSERT_TRUE(save(sale, new_txn_id()).ok());
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    const char* message_start;
  };
  const Case cases[] = {
      {"line total",
       [](Json& s) { s["products"][1]["total"] = s["products"][1]["total"].get<double>() + 1; },
       "Line 2 (P127)"},
      {"sub total", [](Json& s) { s["sub_total"] = s["sub_total"].get<double>() + 0.5; },
       "Sub total"},
      {"grand total", [](Json& s) { s["grand_total"] = s["grand_total"].get<long long>() + 1; },
       "Grand total"},
  };
  for (const auto& k : cases) {
    // Built afresh on each pass so that the changes do not add up. Quantities 5 and 1 differ from
    // the 1 and 2 saved above, which keeps the duplicate question out of the way.
    Json bad = priced_sale(Json::array({product("P118"), product("P127")}), Json::array({5, 1}));
    k.change(bad);
    const Reply r = save(bad, new_txn_id());
    EXPECT_EQ(r.status, 422) << k.what;
    EXPECT_EQ(r.code(), "validation_failed") << k.what;
    // rfind with position 0 returns 0 only when the text starts with the expected words, so the
    // first difference must lead the message.
    EXPECT_EQ(r.body.value("error", std::string()).rfind(k.message_start, 0), 0u) << r.text;
  }
}

TEST_F(DevServerInvoices, UnknownProductIsProductNotFound) {
  EXPECT_EQ(client->get(DevClient::api("products/barcode") + "?code=NOPE").code(),
            "product_not_found");
  Json sale = priced_sale(Json::array({product("P101")}), Json::array({1}));
  // The id is replaced after pricing, so the rest of the sale is well formed and the answer is
  // 404, not the 422 of a failed price check.
  sale["products"][0]["id"] = 987654;
  const Reply r = save(sale, new_txn_id());
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.code(), "product_not_found");
}

TEST_F(DevServerInvoices, SalesAndReturnsAreNumberedApart) {
  // Both numbers are read before either save, since earlier tests in the suite have already moved
  // the sale series on.
  const long long next_sale =
      client->get(DevClient::api("invoice/next-no") + "?tx=sale").data()["next_invoice_no"];
  const long long next_return =
      client->get(DevClient::api("invoice/next-no") + "?tx=return").data()["next_invoice_no"];
  const Reply s = save(priced_sale(Json::array({product("P130")}), Json::array({7})), new_txn_id());
  // The sale type decides the series: cash_return is stored with tx "return" and takes the next
  // return number.
  const Reply r = save(priced_sale(Json::array({product("P130")}), Json::array({1}), "cash_return"),
                       new_txn_id());
  ASSERT_TRUE(s.ok() && r.ok()) << s.text << r.text;
  EXPECT_EQ(s.data()["invoice_no"], next_sale);
  EXPECT_EQ(r.data()["invoice_no"], next_return);
  EXPECT_EQ(r.data()["tx"], "return");
  // The two series may contain the same number, so the lookup has to say which one it means.
  const Reply got =
      client->get(DevClient::api("invoice/" + std::to_string(next_return)) + "?tx=return");
  ASSERT_TRUE(got.ok()) << got.text;
  EXPECT_EQ(got.data()["saletype"], "cash_return");
}

TEST_F(DevServerInvoices, OfflineSaleIsFoundByTransactionIdOrSlipAndNumbersContinue) {
  Json sale = priced_sale(Json::array({product("P140")}), Json::array({2}));
  // The slip number holds the terminal, the date and a sequence: Q, 261215 and 7. The next-seq
  // checks below build on these parts.
  sale["offline_no"] = "OFF-Q-261215-7";
  sale["terminal"] = "Q";
  const std::string txn = new_txn_id();
  const Reply saved = save(sale, txn, true);
  ASSERT_TRUE(saved.ok()) << saved.text;
  // An empty offline_no counts as not given; the invoice is found by the transaction id alone. The
  // next lookup does the reverse.
  const Json by_txn =
      client->get(DevClient::api("offline/lookup") + "?client_txn_id=" + txn + "&offline_no=")
          .data();
  EXPECT_TRUE(by_txn["found"].get<bool>());
  EXPECT_EQ(by_txn["invoice_no"], saved.data()["invoice_no"]);
  const Json by_slip =
      client->get(DevClient::api("offline/lookup") + "?client_txn_id=&offline_no=OFF-Q-261215-7")
          .data();
  EXPECT_EQ(by_slip["invoice_no"], saved.data()["invoice_no"]);
  // An unknown id is a normal answer with found set to false, so a till can ask before it sends a
  // sale again.
  EXPECT_FALSE(client->get(DevClient::api("offline/lookup") + "?client_txn_id=" + new_txn_id())
                   .data()["found"]
                   .get<bool>());
  // The highest slip stored for Q on that date ends in 7, so the next is 8. A date without slips
  // starts again at 1.
  EXPECT_EQ(client->get(DevClient::api("offline/next-seq") + "?terminal=Q&date=261215")
                .data()["next_seq"],
            8);
  EXPECT_EQ(client->get(DevClient::api("offline/next-seq") + "?terminal=Q&date=261216")
                .data()["next_seq"],
            1);
}

TEST_F(DevServerInvoices, EachDeviceKeepsItsTerminalCode) {
  // An empty preferred code leaves the choice to the server.
  auto claim = [&](const std::string& device, const std::string& preferred = "") {
    return client
        ->post(DevClient::api("terminal/claim"),
               {{"device_id", device}, {"hostname", "till"}, {"preferred", preferred}})
        .data()["terminal"]
        .get<std::string>();
  };
  const std::string a = claim("device-1");
  const std::string b = claim("device-2");
  EXPECT_NE(a, b);
  EXPECT_EQ(claim("device-1"), a);
  // A device that already has a code keeps it; the wish for Z is not followed.
  EXPECT_EQ(claim("device-2", "Z"), b);
  // The code asked for belongs to device-1, so device-3 gets another one, and a later claim
  // without a wish returns that same code.
  EXPECT_EQ(claim("device-3", a), claim("device-3"));
  EXPECT_NE(claim("device-3"), a);
}

}  // namespace
}  // namespace kova::test
