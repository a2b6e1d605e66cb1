// Replaying restaurant work recorded offline, against a real store in a temporary folder:
// queue order, mapping a local reference to the server number, refusals, lost
// connections and interrupted runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/cache.h"
#include "restaurant/restaurant_replay.h"

using kova::Json;
using kova::restaurant::OfflineReplay;

namespace {

class ReplayStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<kova::Cache>(dir.path().toStdString());
    ASSERT_TRUE(store->open("1:1"));
    store->replace_restaurant_tables(Json::array({{{"id", 4}, {"name", "T4"}}}));
  }

  // Records an action of an offline order the way the screen does.
  void record(const std::string& id, const std::string& action, const std::string& ref,
              const std::string& mode, Json extra = Json::object()) {
    Json payload = {{"local_ref", ref},
                    {"client_ref", ref},
                    {"order_no", 0},
                    {"mode", mode},
                    {"items", Json::array({{{"id", 1}, {"qty", 1}}})},
                    {"totals", {{"grand_total", 100}}}};
    if (mode == "dining") payload["table_id"] = 4;
    payload.update(extra);
    store->queue_restaurant_action(id, action, mode, payload);
    kova::restaurant::cache_order_snapshot(*store, payload, 0, ref, "pending", false, mode);
  }

  std::string status_of(const std::string& id) {
    for (const char* s : {"pending", "sending", "sent", "unknown"})
      for (const Json& a : store->restaurant_offline_actions(s))
        if (a["local_id"] == id) return s;
    return "";
  }

  QTemporaryDir dir;
  std::unique_ptr<kova::Cache> store;
};

}  // namespace

TEST_F(ReplayStore, ActionsOfOneOrderReplayInOrderAndCarryTheFirstNumber) {
  const std::string R = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  record("a1", "save_open", R, "takeaway");
  record("a2", "kot", R, "takeaway");
  record("a3", "settle", R, "takeaway", {{"status", "settled_pending"}});
  store->add_restaurant_local_pending(R, "TAKEAWAY", Json::object());
  OfflineReplay replay(*store);
  ASSERT_TRUE(replay.begin());
  std::vector<std::string> sent;
  std::vector<Json> numbers;
  while (auto step = replay.next()) {
    sent.push_back(step->id + ":" + step->action);
    numbers.push_back(step->payload["order_no"]);
    EXPECT_EQ(step->payload["client_ref"], R);
    EXPECT_EQ(store->restaurant_sync_count(), 1);  // the order waits until its last action
    replay.accepted({{"order_no", 57}});
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"a1:save_open", "a2:kot", "a3:settle"}));
  EXPECT_EQ(numbers, (std::vector<Json>{0, 57, 57}));
  EXPECT_FALSE(replay.running());
  const auto snap = store->restaurant_order_by_local_ref(R);
  ASSERT_TRUE(snap);
  EXPECT_EQ((*snap)["order_no"], 57);
  EXPECT_EQ((*snap)["status"], "settled");
  EXPECT_EQ((*snap)["sync_status"], "synced");
  EXPECT_EQ(store->restaurant_sync_count(), 0);
  EXPECT_TRUE(store->restaurant_pending_orders("TAKEAWAY").empty());
  EXPECT_FALSE(replay.begin());  // nothing is sent twice
}

TEST_F(ReplayStore, ARefusedActionIsParkedAndTheNextStillGoes) {
  const std::string R = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
  record("b1", "save_open", R, "dining");
  record("b2", "kot", R, "dining");
  OfflineReplay replay(*store);
  ASSERT_TRUE(replay.begin());
  ASSERT_TRUE(replay.next());
  replay.refused("Table T4 already has order #9.");
  EXPECT_EQ(status_of("b1"), "unknown");
  EXPECT_EQ((*store->restaurant_order_by_local_ref(R))["sync_status"], "unknown");
  auto second = replay.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->payload["order_no"], 0);
  replay.accepted({{"order_no", 12}});
  const auto snap = store->restaurant_order_by_local_ref(R);
  EXPECT_EQ((*snap)["sync_status"], "pending");  // the refused action still counts
  EXPECT_EQ(store->restaurant_tables()[0]["local_ref"], R);
  EXPECT_EQ(store->restaurant_tables()[0]["invoice"], 12);
  EXPECT_FALSE(replay.next());
  EXPECT_FALSE(replay.begin());  // an "unknown" action is never sent again
}

TEST_F(ReplayStore, ALostConnectionStopsTheRunWhereItWas) {
  for (int i = 1; i <= 5; ++i)
    record("c" + std::to_string(i), "save_open", "ref" + std::to_string(i), "takeaway");
  OfflineReplay replay(*store);
  ASSERT_TRUE(replay.begin());
  replay.next();
  replay.accepted({{"order_no", 1}});
  replay.next();
  replay.lost("Cannot reach the server.");
  EXPECT_FALSE(replay.running());
  EXPECT_FALSE(replay.next());
  EXPECT_EQ(status_of("c1"), "sent");
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(status_of("c" + std::to_string(i)), "pending");
  ASSERT_TRUE(replay.begin());
  EXPECT_EQ(replay.next()->id, "c2");
}

TEST_F(ReplayStore, AnActionLeftSendingIsRecoveredByTheNextRun) {
  record("d1", "kot", "dref", "takeaway");
  store->mark_restaurant_action("d1", "sending");
  OfflineReplay replay(*store);
  ASSERT_TRUE(replay.begin());
  EXPECT_EQ(store->restaurant_offline_actions("pending")[0]["error"],
            "Recovered after interrupted sync.");
  EXPECT_EQ(replay.next()->id, "d1");
  EXPECT_TRUE(kova::restaurant::order_has_waiting_actions(*store, "dref"));
  replay.accepted({{"order_no", 3}});
  EXPECT_FALSE(kova::restaurant::order_has_waiting_actions(*store, "dref"));
}
