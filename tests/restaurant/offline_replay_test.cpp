// Replaying restaurant work recorded offline, against a real store in a temporary folder:
// queue order, mapping a local reference to the server number, refusals, lost
// connections and interrupted runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "restaurant/restaurant_replay.h"
#include "restaurant/restaurant_store.h"

using kova::Json;
using kova::restaurant::OfflineReplay;

namespace {

class ReplayStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<kova::restaurant::RestaurantStore>(dir.path().toStdString());
    ASSERT_TRUE(store->open("1:1"));
    store->replace_restaurant_tables(std::vector<Json>{Json{{"id", 4}, {"name", "T4"}}});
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
    for (const char* s : {"pending", "check", "sending", "sent", "unknown"})
      for (const auto& a : store->queued_actions(s))
        if (a.id == id) return s;
    return "";
  }

  QTemporaryDir dir;
  std::unique_ptr<kova::restaurant::RestaurantStore> store;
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

// The till stopped while an action was out: the server may have it, so the next run asks
// about it before sending it again. A lost answer during a run does the same.
TEST_F(ReplayStore, AnActionWhoseAnswerWasLostIsCheckedBeforeItIsSentAgain) {
  record("d1", "kot", "dref", "takeaway");
  record("d2", "save_open", "eref", "takeaway");
  store->mark_restaurant_action("d1", "sending");
  OfflineReplay replay(*store);
  ASSERT_TRUE(replay.begin());
  EXPECT_EQ(status_of("d1"), "check");
  auto step = replay.next();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->id, "d1");  // still first: queue order is kept
  EXPECT_TRUE(step->check);
  EXPECT_TRUE(kova::restaurant::order_has_waiting_actions(*store, "dref"));
  replay.accepted({{"order_no", 3}});
  EXPECT_FALSE(kova::restaurant::order_has_waiting_actions(*store, "dref"));
  step = replay.next();
  ASSERT_TRUE(step);
  EXPECT_FALSE(step->check);
  replay.unanswered("The connection broke before the server replied.");
  EXPECT_FALSE(replay.running());
  EXPECT_EQ(status_of("d2"), "check");
  ASSERT_TRUE(replay.begin());
  step = replay.next();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->id, "d2");
  EXPECT_TRUE(step->check);
}

// A queued action keeps what the server is never sent (the payment, the shift's target)
// beside its payload, and a row queued before that carried only the payload still reads.
TEST_F(ReplayStore, AQueuedActionReadsBackAsItWasMade) {
  kova::restaurant::OrderAction a;
  a.kind = "shift";
  a.local_ref = "sref";
  a.order_no = 41;
  a.table_id = 4;
  a.table_name = "T4";
  a.mode = "dining";
  a.payload = {{"mode", "dining"}, {"table_id", 4}, {"items", Json::array()}};
  a.order = a.payload;
  a.target_table = 9;
  a.target_name = "T9";
  const Json stored = kova::restaurant::queued_payload(a);
  EXPECT_EQ(stored["client_ref"], "sref");
  const auto back = kova::restaurant::queued_action("shift", "dining", stored);
  EXPECT_EQ(back.target_table, 9);
  EXPECT_EQ(back.target_name, "T9");
  EXPECT_EQ(back.order_no, 41);
  EXPECT_EQ(back.table_name, "T4");
  EXPECT_FALSE(back.payload.contains("till_action"));
  const auto old = kova::restaurant::queued_action(
      "kot", "", {{"local_ref", "o1"}, {"order_no", 7}, {"mode", "takeaway"}, {"table_id", 0}});
  EXPECT_EQ(old.mode, "takeaway");
  EXPECT_EQ(old.local_ref, "o1");
  EXPECT_EQ(old.order_no, 7);
}

// What the store keeps of an order when its actions land: a later version is never replaced
// by an older one, and only what a kitchen ticket carried counts as printed.
TEST_F(ReplayStore, TheStoreKeepsTheNewestVersionOfAnOrderAndWhatTheKitchenHad) {
  using kova::restaurant::OrderAction;
  const std::string R = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
  const auto line = [](int id, double qty, double printed) {
    return Json{{"id", id}, {"product_id", id}, {"qty", qty}, {"printed_qty", printed}};
  };
  const auto action = [&](const std::string& kind, Json items) {
    OrderAction a;
    a.kind = kind;
    a.local_ref = R;
    a.order_no = 9;
    a.table_id = 4;
    a.mode = "dining";
    a.order = {{"local_ref", R},
               {"order_no", 9},
               {"mode", "dining"},
               {"table_id", 4},
               {"items", std::move(items)}};
    a.payload = a.order;
    return a;
  };
  const auto lines_of = [&] {
    std::map<int, std::pair<double, double>> out;  // product -> qty, printed
    const Json snap = store->restaurant_order_by_local_ref(R).value_or(Json::object());
    for (const Json& i : snap.value("items", Json::array()))
      out[i["id"].get<int>()] = {i["qty"].get<double>(), i["printed_qty"].get<double>()};
    return out;
  };
  using Lines = std::map<int, std::pair<double, double>>;

  // Sent from the screen: the order as sent replaces the store's older copy.
  kova::restaurant::record_landed(*store, action("kot", Json::array({line(1, 2, 0)})),
                                  {{"order_no", 9}}, false);
  kova::restaurant::record_landed(
      *store, action("kot", Json::array({line(1, 2, 2), line(2, 1, 0)})), {{"order_no", 9}}, false);
  EXPECT_EQ(lines_of(), (Lines{{1, {2, 2}}, {2, {1, 1}}}));
  EXPECT_FALSE(kova::restaurant::unsynced_order_copy(*store, 9, ""));  // all on the server

  // Offline: a ticket with product 3, then product 4 saved without a ticket; both queued.
  const OrderAction ticket =
      action("kot", Json::array({line(1, 2, 2), line(2, 1, 1), line(3, 1, 0)}));
  store->queue_restaurant_action("k1", "kot", "dining", kova::restaurant::queued_payload(ticket));
  kova::restaurant::record_queued(*store, ticket);
  const OrderAction later = action(
      "save_open", Json::array({line(1, 2, 2), line(2, 1, 1), line(3, 1, 1), line(4, 2, 0)}));
  store->queue_restaurant_action("s1", "save_open", "dining",
                                 kova::restaurant::queued_payload(later));
  kova::restaurant::record_queued(*store, later);
  // While they wait, the till's copy is the one to open, by number or by reference.
  for (const auto& [no, ref] : {std::pair<std::int64_t, std::string>{9, ""}, {0, R}}) {
    const auto copy = kova::restaurant::unsynced_order_copy(*store, no, ref);
    ASSERT_TRUE(copy);
    EXPECT_EQ((*copy)["items"].size(), 4u);
  }

  // The ticket lands on replay: the later line stays on the bill, and is not printed.
  OfflineReplay replay(*store);
  ASSERT_TRUE(replay.begin());
  auto step = replay.next();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->id, "k1");
  replay.accepted({{"order_no", 9}});
  EXPECT_EQ(lines_of(), (Lines{{1, {2, 2}}, {2, {1, 1}}, {3, {1, 1}}, {4, {2, 0}}}));
  step = replay.next();
  ASSERT_TRUE(step);
  replay.accepted({{"order_no", 9}});
  EXPECT_EQ(lines_of(), (Lines{{1, {2, 2}}, {2, {1, 1}}, {3, {1, 1}}, {4, {2, 0}}}));
  EXPECT_FALSE(kova::restaurant::unsynced_order_copy(*store, 9, R));

  // A bill paid on this till is never offered to build on.
  OrderAction paid = action("settle", Json::array({line(1, 2, 2)}));
  store->queue_restaurant_action("p1", "settle", "dining", kova::restaurant::queued_payload(paid));
  kova::restaurant::record_queued(*store, paid);
  EXPECT_FALSE(kova::restaurant::unsynced_order_copy(*store, 9, R));
}
