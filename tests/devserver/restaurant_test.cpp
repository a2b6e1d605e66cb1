// Restaurant orders on the demo server: numbering, kitchen batches with only new
// quantities, replays matched by local reference, settlement and table moves.
#include <gtest/gtest.h>

#include "dev_client.h"
#include "support/devserver_process.h"

namespace kova::test {
namespace {

// Builds restaurant paths with the closing slash and, with order(), the request bodies that the
// tests post as a till would. The replies are then checked against what the server keeps: the
// order document, the table status and the pending list. An order is found again by its number or,
// while that is still 0, by its local reference. Orders and occupied tables stay on the shared
// server from one test to the next, so the tests keep to different tables.
std::string R(const std::string& path) { return "/restaurant/sales/" + path + "/"; }

// Each line is an array of product id, quantity and rate. The totals are the plain sum without tax
// or discount: 2.5 x 100 + 1 x 50 gives 300. The order number is 0, so the caller must fill it in
// to change an existing order.
Json order(const std::string& mode, int table, const Json& lines, const std::string& ref = "") {
  Json items = Json::array();
  double sub = 0;
  for (const auto& l : lines) {
    items.push_back({{"id", l[0]},
                     {"product_id", l[0]},
                     {"name", "x"},
                     {"qty", l[1]},
                     {"rate", l[2]},
                     {"discount", 0},
                     {"tax_percent", 0},
                     {"note", ""},
                     {"category_id", 0},
                     {"printed_qty", 0}});
    sub += l[1].get<double>() * l[2].get<double>();
  }
  return {{"settled_edit", 0},
          {"action", "save_open"},
          {"client_ref", ref},
          {"local_ref", ref},
          {"order_no", 0},
          {"mode", mode},
          {"table_id", table},
          {"table_name", ""},
          {"items", items},
          {"totals", {{"sub_total", sub}, {"grand_total", sub}, {"net_total", sub}}},
          {"splits", Json::array()}};
}

// One server for the suite and a new signed-in client for each test. A table left occupied here
// stays occupied for the tests that follow.
class DevServerRestaurant : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DevServer(DevServerOptions{40, 5, false, {}}); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    c = std::make_unique<DevClient>(server->port());
    ASSERT_TRUE(c->login("demo").ok());
  }
  static DevServer* server;
  std::unique_ptr<DevClient> c;
};
DevServer* DevServerRestaurant::server = nullptr;

TEST_F(DevServerRestaurant, KitchenGetsOnlyNewQuantities) {
  Json o =
      order("dining", 3, Json::array({Json::array({5, 2.5, 100.0}), Json::array({6, 1.0, 50.0})}));
  Reply r = c->post(R("api/order/kot"), o);
  ASSERT_TRUE(r.ok()) << r.text;
  const long long no = r.data()["order_no"];
  // Counts lines sent to the kitchen, not quantities: two lines, though 3.5 units were ordered.
  EXPECT_EQ(r.data()["pushed_count"], 2);
  EXPECT_EQ(r.data()["kot_batch_no"], 1);
  EXPECT_EQ(c->get(R("api/tables/3/status")).data()["invoice"], no);

  // With the number set, the next post changes this order instead of opening another one on table
  // 3.
  o["order_no"] = no;
  o["items"][0]["qty"] = 4.0;  // 1.5 more of the first line, the second unchanged
  // 4 x 100 + 1 x 50 = 450.
  o["totals"]["sub_total"] = 450.0;
  r = c->post(R("api/order/kot"), o);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.data()["pushed_count"], 1);
  // The kitchen gets the difference, 4.0 - 2.5 = 1.5, not the new total.
  EXPECT_EQ(r.data()["items"][0]["qty"], 1.5);
  EXPECT_EQ(r.data()["kot_batch_no"], 2);
  // Nothing has changed since the last batch, so nothing is pushed, and the request is not an
  // error.
  r = c->post(R("api/order/kot"), o);
  EXPECT_EQ(r.data()["pushed_count"], 0);
  const Reply doc = c->get(R("api/order/" + std::to_string(no)));
  ASSERT_TRUE(doc.ok());
  // The printed quantity adds up over the batches, 2.5 + 1.5 = 4.0. The posted order still says 0,
  // so the server goes by its own record.
  EXPECT_EQ(doc.data()["items"][0]["printed_qty"], 4.0);
  EXPECT_EQ(doc.data()["header"]["status"], "pending");
}

TEST_F(DevServerRestaurant, ReplayedOfflineOrderIsMatchedByItsLocalReference) {
  const Json o = order("takeaway", 0, Json::array({Json::array({7, 1.0, 80.0})}), "abc123");
  const Reply first = c->post(R("api/order/save-open"), o);
  // Both posts carry order number 0, so only the reference "abc123" can tie the second to the
  // first.
  const Reply again = c->post(R("api/order/save-open"), o);
  ASSERT_TRUE(first.ok() && again.ok()) << first.text << again.text;
  EXPECT_EQ(first.data()["order_no"], again.data()["order_no"]);
  // Taken before the settlement, as its length is the starting figure for the last check.
  const Reply pending = c->get(R("api/orders/pending/takeaway"));
  int found = 0;
  for (const auto& row : pending.data()["orders"])
    found += row["order_no"] == first.data()["order_no"];
  EXPECT_EQ(found, 1);

  // The copy still has order number 0; the settlement also finds its order by the reference.
  Json settle = o;
  settle["action"] = "settle";
  // One payment of 80.0 covers the whole total, which leaves 0.0 due.
  settle["splits"] = Json::array({{{"bank_id", 1}, {"amount", 80.0}}});
  const Reply paid = c->post(R("api/order/settle"), settle);
  ASSERT_TRUE(paid.ok()) << paid.text;
  EXPECT_EQ(paid.data()["due_amount"], 0.0);
  // Repeating the settlement, as after a lost reply, succeeds with the same order number and is
  // not refused as closed.
  const Reply repaid = c->post(R("api/order/settle"), settle);
  ASSERT_TRUE(repaid.ok()) << repaid.text;
  EXPECT_EQ(repaid.data()["order_no"], paid.data()["order_no"]);
  // The mode is accepted in capitals too, and the list is shorter by exactly the order just
  // settled.
  EXPECT_EQ(c->get(R("api/orders/pending/TAKEAWAY")).data()["orders"].size(),
            pending.data()["orders"].size() - 1);
}

TEST_F(DevServerRestaurant, ShiftCancelAndRefusals) {
  const Reply saved = c->post(R("api/order/save-open"),
                              order("dining", 8, Json::array({Json::array({9, 1.0, 10.0})})));
  ASSERT_TRUE(saved.ok()) << saved.text;
  const long long no = saved.data()["order_no"];
  // This order has neither a number nor a reference, so it counts as a new one and the table is
  // refused.
  EXPECT_EQ(c->post(R("api/order/save-open"),
                    order("dining", 8, Json::array({Json::array({9, 1.0, 10.0})})))
                .code(),
            "table_occupied");
  const Reply moved = c->post(R("api/order/shift-table"), {{"order_no", no}, {"table_id", 9}});
  ASSERT_TRUE(moved.ok()) << moved.text;
  EXPECT_EQ(moved.data()["table_name"], "T9");
  // The move has to free the old table as well as occupy the new one.
  EXPECT_EQ(c->get(R("api/tables/8/status")).data()["status"], 0);
  EXPECT_EQ(c->get(R("api/tables/9/status")).data()["invoice"], no);
  ASSERT_TRUE(c->post(R("api/order/cancel"), {{"order_no", no}, {"reason", "guest left"}}).ok());
  EXPECT_EQ(c->get(R("api/tables/9/status")).data()["invoice"], 0);
  // Unlike a repeated settlement, a second cancel is refused, because the order is already closed.
  EXPECT_EQ(c->post(R("api/order/cancel"), {{"order_no", no}}).code(), "order_closed");
  // A dining order needs a table, so table 0 is a bad request; the takeaway order below may leave
  // it at 0.
  EXPECT_EQ(
      c->post(R("api/order/kot"), order("dining", 0, Json::array({Json::array({9, 1.0, 10.0})})))
          .status,
      400);
  EXPECT_EQ(c->post(R("api/order/kot"),
                    order("takeaway", 0, Json::array({Json::array({99999, 1.0, 10.0})})))
                .code(),
            "product_not_found");
  EXPECT_EQ(c->get(R("api/order/999999")).status, 404);
  // This endpoint takes form fields, not JSON, and returns its cards at the top level of the body.
  const Reply cards = c->post_raw(R("api/products/image-search"), "term=&cat_id=0&limit=0",
                                  "application/x-www-form-urlencoded");
  ASSERT_EQ(cards.status, 200) << cards.text;
  // An empty term with category 0 and limit 0 sets no filter and no cap, so the 40 seeded products
  // come back.
  EXPECT_EQ(cards.body["cards"].size(), 40u);
}

}  // namespace
}  // namespace kova::test
