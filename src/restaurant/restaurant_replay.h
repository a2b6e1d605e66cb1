#pragma once
// The restaurant store side of offline work: caching order snapshots, and replaying the
// actions recorded offline one at a time, in the order they were recorded. The caller
// sends each action to the server and reports the outcome; this class keeps the queue,
// the snapshots, the pending lists and the table marks right. No widgets, no network.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "restaurant/order_action.h"
#include "restaurant/restaurant_store.h"
#include "rules/json.h"

namespace kova::restaurant {

// A fresh 32-hex-digit reference (for an order or a queued action).
std::string new_local_ref();

// Stores one order snapshot and, for a non-dining order with a server number (synced, or
// without a local reference), its row in the stored pending list. `printed` marks every
// line as already in the kitchen. `current_mode` stands in when the payload has no mode.
void cache_order_snapshot(RestaurantStore& store, const Json& payload, std::int64_t order_no,
                          const std::string& local_ref, const std::string& sync_status,
                          bool printed, const std::string& current_mode);

// Actions of the order still waiting to be sent ("pending", "check" or "sending"); a new
// action of that order must queue behind them to keep their order.
bool order_has_waiting_actions(const RestaurantStore& store, const std::string& local_ref);

// The server has carried out `action` (its reply, or what the server was found to hold):
// the action's own order is updated in the store (snapshot, table mark, pending lists).
// An action sent from the screen carries the newest version of its order; a replayed one
// may be older than the store's copy, which keeps the edits queued after it.
void record_landed(RestaurantStore& store, const OrderAction& action, const Json& reply,
                   bool replayed);

// The action is queued: the store shows its order as the action leaves it (kitchen lines
// printed, bill settled, order cancelled, table moved) until the server has it.
void record_queued(RestaurantStore& store, const OrderAction& action);

// The till's copy of an order (found by reference, else by number) while some of its work
// has not reached the server: that copy is newer than the server's and is the one to open
// and to build on. A bill paid or cancelled on this till is never offered.
std::optional<Json> unsynced_order_copy(const RestaurantStore& store, std::int64_t order_no,
                                        const std::string& local_ref);

class OfflineReplay {
 public:
  struct Step {
    std::string id;
    std::string action;  // "save_open", "kot", "preprint", "settle", "shift" or "cancel"
    std::string mode;
    std::string local_ref;
    Json payload;        // as it is sent: mapped order number, local_ref and client_ref
    bool check = false;  // an earlier send's answer was lost: ask the server first
    OrderAction order_action() const { return queued_action(action, mode, payload); }
  };

  explicit OfflineReplay(RestaurantStore& store) : _store(store) {}

  bool running() const { return _running; }
  // Starts a run: actions left "sending" (the till stopped before their answer) are to be
  // checked with the server, then the waiting ones are read in queue order. False (no run) when one
  // is going or nothing waits.
  bool begin();
  // The next action, marked "sending"; none at the end of the run (which ends it).
  std::optional<Step> next();
  // The server accepted the action sent last (or was found to hold it already).
  void accepted(const Json& reply);
  // The connection failed: the action waits for the next run, which this ends.
  void lost(const std::string& error);
  // The action went out but its answer was lost: it waits for the next run, which asks
  // the server about it before sending it again. The run ends.
  void unanswered(const std::string& error);
  // The server refused the action: it is parked for good and the run goes on.
  void refused(const std::string& error);

 private:
  RestaurantStore& _store;
  bool _running = false;
  std::vector<QueuedAction> _queue;
  std::size_t _at = 0;
  std::optional<Step> _current;
};

}  // namespace kova::restaurant
