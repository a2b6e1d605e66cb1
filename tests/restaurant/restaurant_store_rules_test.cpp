// The restaurant store's rules for its lists: pending orders by type and number with the
// rows made offline after them, snapshots keyed by local reference once an order has one,
// the queue in the order it was written, and kitchen tickets numbered as they come.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/clock.h"
#include "restaurant/restaurant_store.h"

namespace kova::restaurant {
namespace {

// Checks the store's list rules through its public calls alone: a test writes rows, then reads
// them back and compares order, keys and counts. Each test gets a fresh temporary folder and a
// store opened on it, so no rows carry over between tests. Member order matters: the folder must
// exist before the store is built from its path, and the clock before the scope that takes it.
// Destruction runs in reverse, so the store goes before its folder. Time moves only where a test
// advances the clock.
class StoreRules : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store.open("1:1")) << store.last_error(); }
  QTemporaryDir dir;
  RestaurantStore store{dir.path().toStdString()};
  ManualClock clock{QDateTime(QDate(2025, 3, 15), QTime(9, 0))};
  ScopedClock scoped{clock};
};

TEST_F(StoreRules, PendingListReplaceKeepsLocalRowsAndOrdersByNumber) {
  EXPECT_TRUE(store.add_restaurant_local_pending("abc", "takeaway", Json{{"total", 5}}));
  EXPECT_TRUE(store.upsert_restaurant_pending_order(40, "TAKEAWAY", Json{{"order_no", 40}}));
  // Number 0 is refused here, since an order without a server number has to come in through the
  // local-reference call above.
  EXPECT_FALSE(store.upsert_restaurant_pending_order(0, "TAKEAWAY", Json::object()));
  // Returns the rows kept, not the rows given: 12 and the text "57" count, the row numbered 0 is
  // skipped, so 2. Order 40 is missing from the new list and disappears, while "abc" stays, which
  // makes three rows below.
  EXPECT_EQ(store.replace_restaurant_pending_orders(
                "takeaway", Json::array({{{"order_no", 12}},
                                         {{"order_no", "57"}, {"status", "ready"}},
                                         {{"order_no", 0}}})),
            2);
  auto rows = store.restaurant_pending_orders("TakeAway");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["order_no"], 57);
  EXPECT_EQ(rows[0]["status"], "ready");
  EXPECT_EQ(rows[1]["order_no"], 12);
  EXPECT_EQ(rows[1]["status"], "pending");
  EXPECT_EQ(rows[2]["order_no"], 0);
  EXPECT_EQ(rows[2]["local_ref"], "abc");
  EXPECT_EQ(rows[2]["status"], "offline_pending");

  // An empty list is a valid replacement: it clears the numbered rows of that type and still
  // leaves the offline one.
  EXPECT_EQ(store.replace_restaurant_pending_orders("takeaway", Json::array()), 0);
  rows = store.restaurant_pending_orders("TAKEAWAY");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["local_ref"], "abc");

  // An order that reappears under another type moves there.
  store.replace_restaurant_pending_orders("delivery", Json::array({{{"order_no", 12}}}));
  store.replace_restaurant_pending_orders("takeaway", Json::array({{{"order_no", 12}}}));
  EXPECT_TRUE(store.restaurant_pending_orders("DELIVERY").empty());

  // One call removes both the row numbered 12 and the offline row "abc"; the reference is trimmed
  // before it is matched.
  EXPECT_TRUE(store.remove_restaurant_pending_order(12, " abc "));
  EXPECT_TRUE(store.restaurant_pending_orders("TAKEAWAY").empty());
}

TEST_F(StoreRules, ASnapshotUnderItsNumberMovesToItsLocalReference) {
  // With neither a number nor a reference there is no key to save under, so the snapshot is
  // refused.
  EXPECT_FALSE(store.save_restaurant_order_snapshot(Json{{"items", Json::array()}}));
  ASSERT_TRUE(store.save_restaurant_order_snapshot(
      Json{{"header", {{"order_no", 57}, {"order_type", "dining"}, {"table_id", 4}}}}));
  clock.advance_secs(5);
  // Number 57 matches the row saved above, so that row is rekeyed to the trimmed "R1" instead of a
  // second one appearing.
  ASSERT_TRUE(
      store.save_restaurant_order_snapshot(Json{{"mode", "foodapp"}}, 57, " R1 ", "pending"));
  const auto all = store.order_snapshots();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].local_ref, "R1");
  EXPECT_EQ(all[0].order_no, 57);
  EXPECT_EQ(all[0].order_type, "APP");
  EXPECT_EQ(all[0].payload["client_ref"], "R1");

  const auto by_no = store.restaurant_order_by_no(57);
  ASSERT_TRUE(by_no);
  EXPECT_EQ((*by_no)["local_ref"], "R1");
  EXPECT_EQ((*by_no)["sync_status"], "pending");
  EXPECT_EQ((*by_no)["status"], "pending");
  EXPECT_FALSE(store.restaurant_order_by_no(0));
  EXPECT_FALSE(store.restaurant_order_by_local_ref("  "));
  const auto by_ref = store.restaurant_order_by_local_ref("R1");
  ASSERT_TRUE(by_ref);
  EXPECT_EQ((*by_ref)["order_no"], 57);
  EXPECT_EQ(store.restaurant_sync_count(), 1);
  EXPECT_EQ(store.order_snapshots(true).size(), 1u);

  // Without a reference the order stays keyed by its number. "unknown" counts as unsynced just
  // like "pending", so the total goes from 1 to 2.
  ASSERT_TRUE(store.save_restaurant_order_snapshot(Json{{"status", "settled"}}, 60, "", "unknown"));
  EXPECT_EQ(store.restaurant_sync_count(), 2);
  EXPECT_EQ((*store.restaurant_order_by_no(60))["status"], "settled");
  EXPECT_EQ(store.order_snapshots()[0].order_no, 60);  // newest first
}

TEST_F(StoreRules, QueuedActionsKeepTheirOrderAndCountPerOrder) {
  store.queue_restaurant_action("b2", "kot", "dining", Json{{"local_ref", "R"}});
  store.queue_restaurant_action("a1", "save_open", "dining", Json{{"client_ref", " R "}});
  // The first two actions share one clock time and "a1" sorts before "b2", so neither time nor id
  // alone could give the order expected below.
  clock.advance_secs(1);
  store.queue_restaurant_action("0z", "settle", "takeaway", Json{{"local_ref", "S"}});
  const auto pending = store.queued_actions("pending");
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].id, "b2");  // as written, whatever the ids
  EXPECT_EQ(pending[1].id, "a1");
  EXPECT_EQ(pending[2].id, "0z");
  EXPECT_EQ(pending[2].payload["local_ref"], "S");

  EXPECT_TRUE(store.mark_restaurant_action("a1", "sent"));
  EXPECT_TRUE(store.mark_restaurant_action("b2", "unknown", "Refused"));
  // Only "b2" is left for R: a sent action no longer counts, a refused one still does. With "0z"
  // still pending, the total over all orders is 2.
  EXPECT_EQ(store.restaurant_unsynced_action_count("R"), 1);
  EXPECT_EQ(store.restaurant_unsynced_action_count(), 2);
  const auto unknown = store.queued_actions("unknown");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].error, "Refused");
}

TEST_F(StoreRules, KitchenTicketsGetIncreasingIds) {
  const auto first =
      store.add_restaurant_print_job("server:5", 5, "kot", Json{{"lines", 2}}, 3, "Grill");
  const auto second = store.add_restaurant_print_job("local:R", 0, "final", Json::object());
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first);
  EXPECT_TRUE(store.mark_restaurant_print_job(first, "failed", "Printer offline"));
  // Marking an id that has no ticket reports false.
  EXPECT_FALSE(store.mark_restaurant_print_job(999, "sent"));
}

}  // namespace
}  // namespace kova::restaurant
