/*
 * Turns an order into an action that can be sent, queued and read back, and works out whether an
 * action whose reply was lost took effect. make_order_action fills the action, queued_payload and
 * queued_action carry it to stored JSON and back, and deliver_order_action sends it through
 * send_order_action. When an earlier send may have arrived, delivery first goes through
 * check_on_server, which finds the order by number, table or pending list and compares it with the
 * action's own copy of the order.
 */
#include "restaurant/order_action.h"

#include <cmath>
#include <map>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/json_members.h"
#include "restaurant/restaurant_modes.h"
#include "rules/num.h"
#include "rules/text.h"

namespace kova::restaurant {
namespace {

const char* const TILL_MEMBER = "till_action";

// Takes the lines from the document itself, else from its header. The fallback is static because
// the result is a reference that has to outlive the call.
const Json& items_of(const Json& doc) {
  static const Json none = Json::array();
  if (doc.is_object() && doc.contains("items") && doc["items"].is_array()) return doc["items"];
  const Json& header = object_member(doc, "header");
  return header.contains("items") && header["items"].is_array() ? header["items"] : none;
}

// Quantity per product, and what the kitchen has had of it.
struct LineTotals {
  std::map<std::int64_t, double> qty;
  std::map<std::int64_t, double> printed;
};

// Sums the lines by product, so a product split over two lines of 1 and 2 counts as 3 and the
// order of lines does not matter. A line with no positive id under either key is left out.
LineTotals line_totals(const Json& doc) {
  LineTotals out;
  for (const Json& item : items_of(doc)) {
    std::int64_t id = int_member(item, "product_id");
    if (id <= 0) id = int_member(item, "id");
    if (id <= 0) continue;
    out.qty[id] += item.contains("qty") ? _num(item["qty"]) : 0.0;
    out.printed[id] += item.contains("printed_qty") ? _num(item["printed_qty"]) : 0.0;
  }
  return out;
}

bool same_quantities(const std::map<std::int64_t, double>& a,
                     const std::map<std::int64_t, double>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [id, qty] : a) {
    const auto it = b.find(id);
    if (it == b.end() || std::fabs(it->second - qty) > 0.0005) return false;
  }
  return true;
}

// The kitchen has had every quantity of the action's lines.
bool kitchen_has(const LineTotals& server, const LineTotals& sent) {
  // Products only the server has are ignored, and more printed than sent still passes: 3 printed
  // covers 2 sent, 2 printed does not cover 3. An action with no lines passes too.
  for (const auto& [id, qty] : sent.qty) {
    const auto it = server.printed.find(id);
    if (it == server.printed.end() || it->second + 0.0005 < qty) return false;
  }
  return true;
}

// Looks in the document before its header, and at client_ref before local_ref. An empty result
// means neither place names a reference.
std::string ref_in(const Json& doc) {
  for (const Json* row : {&doc, &object_member(doc, "header")}) {
    std::string ref = trimmed_member(*row, "client_ref");
    if (ref.empty()) ref = trimmed_member(*row, "local_ref");
    if (!ref.empty()) return ref;
  }
  return "";
}

// Whether the server's order `doc` is the order of `a`: the same reference when the server
// names one, else (a server that keeps no reference) the same lines.
bool is_that_order(const Json& doc, const OrderAction& a) {
  const std::string ref = ref_in(doc);
  // A named reference is final: a different one rejects the order even when its lines are
  // identical to the action's.
  if (!ref.empty()) return ref == a.local_ref;
  return same_quantities(line_totals(doc).qty, line_totals(a.order).qty);
}

// The number the server gave the action's order, found without one: the table's order
// (dining), else the pending list of the order's type.
std::int64_t find_order_number(RestaurantApi& api, const OrderAction& a, bool& refs_known) {
  if (a.mode == "dining" && a.table_id > 0) {
    // A dining action with a table does not fall through to the pending list: a table without an
    // invoice, or one holding another order, gives 0.
    const std::int64_t no = int_member(api.table_status(a.table_id), "invoice");
    if (no <= 0) return 0;
    const Json doc = api.get_order(no);
    // Raised even when the order proves to be another one, because deliver_order_action needs to
    // know whether the server reports references at all.
    refs_known = refs_known || !ref_in(doc).empty();
    return is_that_order(doc, a) ? no : 0;
  }
  const Json listed = api.pending_orders(order_type_for_mode(a.mode));
  const Json& rows =
      listed.contains("orders") && listed["orders"].is_array() ? listed["orders"] : Json::array();
  // A reference the server names settles it; without one, the newest few are read.
  int read = 0;
  for (const Json& row : rows) {
    const std::int64_t no = int_member(row, "order_no");
    const std::string ref = ref_in(row);
    if (no <= 0) continue;
    refs_known = refs_known || !ref.empty();
    if (!ref.empty()) {
      if (ref == a.local_ref) return no;
      continue;
    }
    // Each row without a reference costs a get_order call, so at most 20 are fetched and the 21st
    // ends the search. Rows that name one were settled above and do not use up this limit.
    if (++read > 20) break;
    if (is_that_order(api.get_order(no), a)) return no;
  }
  return 0;
}

}  // namespace

// References decide when both sides have one, even if the numbers agree. Otherwise the numbers
// must match, and an action without a number (0) matches nothing.
bool OrderAction::about(const std::string& ref, std::int64_t number) const {
  if (!local_ref.empty() && !ref.empty()) return local_ref == ref;
  return order_no > 0 && order_no == number;
}

OrderAction make_order_action(const std::string& kind, const OrderContext& order,
                              const Json& order_payload) {
  OrderAction a;
  a.kind = kind;
  a.local_ref = order.local_ref;
  a.order_no = order.order_no;
  a.table_id = order.table_id;
  a.table_name = order.table_name;
  a.mode = order.mode;
  a.order = order_payload.is_object() ? order_payload : Json::object();
  if (!a.local_ref.empty()) {
    a.order["local_ref"] = a.local_ref;
    a.order["client_ref"] = a.local_ref;
  }
  if (a.order_no > 0) a.order["order_no"] = a.order_no;
  a.payload = a.order;
  return a;
}

// Cancel and shift send a small body built from the action's fields, so for them order_no must be
// set on the action and not just in the payload. A kind not named here goes out as save_open.
Json send_order_action(RestaurantApi& api, const OrderAction& a) {
  if (a.kind == "kot") return api.kot(a.payload);
  if (a.kind == "preprint") return api.preprint(a.payload);
  if (a.kind == "settle") return api.settle(a.payload);
  if (a.kind == "cancel") return api.cancel({{"order_no", a.order_no}, {"reason", a.reason}});
  if (a.kind == "shift")
    return api.shift_table({{"order_no", a.order_no}, {"table_id", a.target_table}});
  return api.save_open(a.payload);
}

Json queued_payload(const OrderAction& a) {
  Json stored = a.payload;
  stored["local_ref"] = a.local_ref;
  stored["client_ref"] = a.local_ref;
  if (a.order_no > 0) stored["order_no"] = a.order_no;
  Json till = {{"kind", a.kind},
               {"table_id", a.table_id},
               {"table_name", a.table_name},
               {"payment", a.payment},
               {"print", a.print},
               {"target_table", a.target_table},
               {"target_name", a.target_name},
               {"reason", a.reason}};
  // For the other kinds queued_action takes the payload as the order, so the order is stored
  // separately just for these two.
  if (a.kind == "shift" || a.kind == "cancel") till["order"] = a.order;
  stored[TILL_MEMBER] = std::move(till);
  return stored;
}

OrderAction queued_action(const std::string& kind, const std::string& mode, const Json& stored) {
  OrderAction a;
  const Json till = object_member(stored, TILL_MEMBER);
  a.payload = stored.is_object() ? stored : Json::object();
  // Erased before the payload is used further, since it is sent as it stands and may also become
  // `order` below.
  a.payload.erase(TILL_MEMBER);
  a.kind = kind;
  a.mode = mode.empty() ? trimmed_member(a.payload, "mode") : mode;
  a.local_ref = trimmed_member(a.payload, "local_ref");
  if (a.local_ref.empty()) a.local_ref = trimmed_member(a.payload, "client_ref");
  a.order_no = int_member(a.payload, "order_no");
  a.table_id = int_member(till, "table_id");
  if (a.table_id <= 0) a.table_id = int_member(a.payload, "table_id");
  a.table_name = trimmed_member(till, "table_name");
  if (a.table_name.empty()) a.table_name = trimmed_member(a.payload, "table_name");
  a.payment = object_member(till, "payment");
  a.print = till.contains("print") && till["print"].is_boolean() && till["print"].get<bool>();
  a.target_table = int_member(till, "target_table");
  a.target_name = trimmed_member(till, "target_name");
  a.reason = trimmed_member(till, "reason");
  a.order = till.contains("order") && till["order"].is_object() ? till["order"] : a.payload;
  return a;
}

ServerCheck check_on_server(RestaurantApi& api, const OrderAction& a) {
  ServerCheck check;
  // A number already known skips the search. If the search finds none, the result stays not
  // landed, and refs_known tells the caller how much that absence proves.
  check.order_no = a.order_no > 0 ? a.order_no : find_order_number(api, a, check.refs_known);
  if (check.order_no <= 0) return check;
  const Json doc = api.get_order(check.order_no);
  check.refs_known = check.refs_known || !ref_in(doc).empty();
  const Json& header = object_member(doc, "header");
  const std::string status = trimmed_member(header, "status");
  const LineTotals server = line_totals(doc);
  const LineTotals sent = line_totals(a.order);
  // Settle, cancel and shift are recognised by the state they leave on the order. The other kinds
  // compare quantities once a closed status is ruled out: a kot of 3 with 2 printed has not
  // landed, and a save needs the same products and quantities on both sides.
  if (a.kind == "settle") {
    check.landed = status == "settled";
  } else if (a.kind == "cancel") {
    check.landed = status == "cancelled";
  } else if (a.kind == "shift") {
    check.landed = int_member(header, "table_id") == a.target_table;
  } else if (status == "settled" || status == "cancelled") {
    // A later action closed the order: this one has nothing left to do.
    check.landed = true;
  } else if (a.kind == "kot") {
    check.landed = kitchen_has(server, sent);
  } else {
    check.landed = same_quantities(server.qty, sent.qty);
  }
  if (check.landed) {
    check.reply = {{"order_no", check.order_no},
                   {"found_on_server", true},
                   {"pushed_count", 0},
                   {"totals", object_member(doc, "totals")}};
    if (a.kind == "shift") {
      check.reply["table_id"] = a.target_table;
      check.reply["table_name"] = a.target_name;
    }
  }
  return check;
}

Json deliver_order_action(RestaurantApi& api, OrderAction a, bool check_first) {
  if (check_first) {
    const ServerCheck check = check_on_server(api, a);
    if (check.landed) return check.reply;
    // The number goes in both places because cancel and shift read it from the action while the
    // other kinds send the payload. `a` is a copy, so the caller's action keeps its old number.
    if (check.order_no > 0 && a.order_no <= 0) {
      a.order_no = check.order_no;
      a.payload["order_no"] = check.order_no;
    } else if (a.order_no <= 0 && a.kind == "settle" && !check.refs_known) {
      // Reached when the search found no order and nothing it read named a reference, so a bill
      // that did arrive could not be recognised. With refs_known set, the settlement goes on to be
      // sent.
      throw ApiError(
          "The server's answer to this bill was lost and the server cannot say whether it has "
          "it; check the bill on the server before sending it again.",
          "unconfirmed");
    }
  }
  return send_order_action(api, a);
}

}  // namespace kova::restaurant
