#pragma once
// One order action (save, kitchen ticket, pre-bill, settlement, table shift, cancel) as a
// value: built once from the order it is about, sent or queued as it is, and its answer
// applied to that order only. No widgets; the sending runs on a worker thread.
#include <cstdint>
#include <optional>
#include <string>

#include "restaurant/order_payload.h"
#include "rules/json.h"

namespace kova {
class RestaurantApi;
}

namespace kova::restaurant {

struct OrderAction {
  std::string kind;  // "save_open", "kot", "preprint", "settle", "shift" or "cancel"
  std::string local_ref;
  std::int64_t order_no = 0;
  std::int64_t table_id = 0;
  std::string table_name;
  std::string mode;
  Json payload = Json::object();  // what the server is sent
  Json order = Json::object();    // the order as it was when the action was made
  Json payment = Json::object();  // settlement: the payment the waiter confirmed
  bool print = false;             // settlement: print the final receipt
  std::int64_t target_table = 0;  // shift: where the order goes
  std::string target_name;
  std::string reason;  // cancel: the waiter's words

  // Whether this action is about the order described by `ref` and `number`.
  bool about(const std::string& ref, std::int64_t number) const;
};

// An action of the order on screen. `order_payload` is the order as built for `kind` (for a
// shift or a cancel, the order as it stands); the payload sent is derived from it.
OrderAction make_order_action(const std::string& kind, const OrderContext& order,
                              const Json& order_payload);

// Sends the action to its own endpoint and returns the server's reply.
Json send_order_action(RestaurantApi& api, const OrderAction& action);

// The action as kept in the queue (the payload as sent, with the action's own values under
// one member the server is never sent), and read back. Rows queued by earlier versions
// carry only the payload; their action is rebuilt from it.
Json queued_payload(const OrderAction& action);
OrderAction queued_action(const std::string& kind, const std::string& mode, const Json& stored);

// What the server holds of an action whose answer never came.
struct ServerCheck {
  bool landed = false;          // the server has carried it out: do not send it again
  std::int64_t order_no = 0;    // the order's number on the server, when found
  Json reply = Json::object();  // stands in for the lost reply when it landed
  bool refs_known = false;      // the server named a client_ref in what it sent back
};

// Asks the server (the order by number; without one, the table's order or the pending
// list of the order's type, matched by client_ref or else by its lines) whether the action
// took effect. Throws what the calls throw.
ServerCheck check_on_server(RestaurantApi& api, const OrderAction& action);

// Sends the action; with `check_first` (an earlier send's answer was lost) it asks the
// server first and sends only what is missing, under the number the server gave. A
// settlement of an order the server cannot be asked about (no number, and a server that
// names no client_ref) is refused with code "unconfirmed" rather than risk a second bill.
Json deliver_order_action(RestaurantApi& api, OrderAction action, bool check_first);

}  // namespace kova::restaurant
