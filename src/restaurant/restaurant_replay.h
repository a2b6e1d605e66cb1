#pragma once
// The restaurant store side of offline work: caching order snapshots, and replaying the
// actions recorded offline one at a time, in the order they were recorded. The caller
// sends each action to the server and reports the outcome; this class keeps the queue,
// the snapshots, the pending lists and the table marks right. No widgets, no network.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova {
class Cache;
}

namespace kova::restaurant {

// A fresh 32-hex-digit reference (for an order or a queued action).
std::string new_local_ref();

// Stores one order snapshot and, for a non-dining order with a server number (synced, or
// without a local reference), its row in the stored pending list. `printed` marks every
// line as already in the kitchen. `current_mode` stands in when the payload has no mode.
void cache_order_snapshot(Cache& store, const Json& payload, std::int64_t order_no,
                          const std::string& local_ref, const std::string& sync_status,
                          bool printed, const std::string& current_mode);

// Actions of the order still waiting to be sent ("pending" or "sending"); a new action of
// that order must queue behind them to keep their order.
bool order_has_waiting_actions(const Cache& store, const std::string& local_ref);

class OfflineReplay {
 public:
  struct Step {
    std::string id;
    std::string action;  // "save_open", "kot", "preprint" or "settle"
    std::string mode;
    std::string local_ref;
    Json payload;  // as it is sent: mapped order number, local_ref and client_ref
  };

  explicit OfflineReplay(Cache& store) : _store(store) {}

  bool running() const { return _running; }
  // Starts a run: actions left "sending" go back to "pending", then the pending ones are
  // read in queue order. False (no run) when one is going or nothing waits.
  bool begin();
  // The next action, marked "sending"; none at the end of the run (which ends it).
  std::optional<Step> next();
  // The server accepted the action sent last.
  void accepted(const Json& reply);
  // The connection failed: the action waits for the next run, which this ends.
  void lost(const std::string& error);
  // The server refused the action: it is parked for good and the run goes on.
  void refused(const std::string& error);

 private:
  Cache& _store;
  bool _running = false;
  std::vector<Json> _queue;
  std::size_t _at = 0;
  std::optional<Step> _current;
};

}  // namespace kova::restaurant
