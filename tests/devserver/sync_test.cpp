// Catalogue paging to the end of a full demo catalogue.
#include <gtest/gtest.h>

#include <set>

#include "dev_client.h"
#include "support/devserver_process.h"

namespace kova::test {
namespace {

// Walks the product list page by page, passing each next_cursor back until the server reports
// done, then asks for the customers changed since a known moment. The fingerprint is read first:
// it gives the expected product count and the customer time stamp for the later request.
TEST(DevServerSync, PagesThroughFiveThousandProductsToTheEnd) {
  DevServer server(DevServerOptions{5000, 30, false, {}});
  DevClient c(server.port());
  ASSERT_TRUE(c.login("demo").ok());
  const Json fp = c.get(DevClient::api("sync/fingerprint")).data();
  EXPECT_EQ(fp["products"]["count"], 5000);
  EXPECT_EQ(fp["products"]["max_id"], 5000);
  std::set<long long> seen;
  long long cursor = 0;
  int pages = 0;
  // The limit of 20 ends the loop even if the server never reports done.
  for (; pages < 20; ++pages) {
    const Reply r =
        c.get(DevClient::api("sync/products") + "?cursor=" + std::to_string(cursor) + "&limit=500");
    ASSERT_TRUE(r.ok()) << r.text;
    for (const auto& p : r.data()["results"]) {
      // insert reports false for an id seen before, so pages that overlap fail here.
      EXPECT_TRUE(seen.insert(p["prod_id"].get<long long>()).second);
      for (const char* k :
           {"l_sale_price", "whole_sale_price", "list_rate", "p_per_pack", "cotton_size", "gst"}) {
        ASSERT_TRUE(p.contains(k)) << k;
      }
    }
    cursor = r.data()["next_cursor"];
    // Leaves before the counter goes up, so the tenth page ends with pages at 9.
    if (r.data()["done"].get<bool>()) break;
  }
  EXPECT_EQ(pages, 9);  // ten pages of 500
  EXPECT_EQ(seen.size(), 5000u);

  const Json customers =
      c.get(DevClient::api("sync/customers") + "?since=&cursor=0&limit=500").data();
  EXPECT_EQ(customers["results"].size(), 30u);
  EXPECT_TRUE(customers["done"].get<bool>());
  const std::string since = fp["customers"]["max_updated"];
  ASSERT_TRUE(c.post(DevClient::api("customers/create"), {{"name", "New Customer"}}).ok());
  const Json changed =
      c.get(DevClient::api("sync/customers") + "?since=" + since + "&cursor=0&limit=500").data();
  // The limit is exclusive: customers stamped exactly at max_updated stay out, and only the new
  // one is returned.
  ASSERT_EQ(changed["results"].size(), 1u);
  EXPECT_EQ(changed["results"][0]["name"], "New Customer");
}

}  // namespace
}  // namespace kova::test
