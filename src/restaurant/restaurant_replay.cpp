/*
 * Keeps the till's stored orders in step with actions that are queued, replayed or answered.
 * OfflineReplay walks a queue read at begin: next marks one action "sending" and holds it in
 * _current, and accepted, lost, unanswered or refused takes it from there, so one action gets one
 * outcome. An accepted action is marked "sent" and passed to record_landed, while record_queued
 * handles an action that has yet to reach the server. Both write the order snapshot and then bring
 * the table marks and pending lists into line with it.
 */
#include "restaurant/restaurant_replay.h"

#include <QString>

#include "core/json_members.h"
#include "core/uuid.h"
#include "restaurant/kot_planner.h"
#include "restaurant/restaurant_modes.h"
#include "rules/num.h"
#include "rules/text.h"

namespace kova::restaurant {
namespace {

// Gives a reference into `payload`, or to one shared empty object when the header is absent or not
// an object, so callers can read members without a check. The reference must not be used after
// `payload` changes or goes away.
const Json& header_of(const Json& payload) {
  static const Json none = Json::object();
  return payload.is_object() && payload.contains("header") && payload["header"].is_object()
             ? payload["header"]
             : none;
}

std::string ref_of(const Json& payload) {
  std::string ref = trimmed_member(payload, "local_ref");
  if (ref.empty()) ref = trimmed_member(payload, "client_ref");
  return ref;
}

std::string upper(const std::string& s) {
  return QString::fromStdString(s).toUpper().toStdString();
}

// A bill settled offline counts as closed just like one the server has settled: its copy is not
// offered again and its table is not marked taken.
bool closed_status(const std::string& status) {
  return status == "settled" || status == "settled_pending" || status == "cancelled";
}

}  // namespace

std::string new_local_ref() {
  std::string id = new_uuid();
  std::string out;
  for (char c : id)
    if (c != '-') out.push_back(c);
  return out;
}

void cache_order_snapshot(RestaurantStore& store, const Json& payload_in, std::int64_t order_no,
                          const std::string& local_ref_in, const std::string& sync_status,
                          bool printed, const std::string& current_mode) {
  if (!store.is_open()) return;
  Json payload = printed ? mark_all_printed(payload_in) : payload_in;
  if (!payload.is_object()) payload = Json::object();
  // A copy, because header_of refers into payload and the writes below change payload.
  const Json header = header_of(payload);
  // The caller's number wins, then the payload's, then the header's: an order_no of 0 with 17 in
  // the header gives 17.
  std::int64_t number = order_no > 0 ? order_no : int_member(payload, "order_no");
  if (number <= 0) number = int_member(header, "order_no");
  std::string local_ref = trim(local_ref_in);
  if (local_ref.empty()) local_ref = ref_of(payload);
  std::string mode = text_member(payload, "mode");
  if (mode.empty()) mode = text_member(header, "mode");
  if (mode.empty()) mode = current_mode;
  payload["order_no"] = number;
  // Only a payload without a header gets type and mode at its top level. An order_type already
  // there is kept, while mode is written back as resolved above.
  if (!payload.contains("header")) {
    if (text_member(payload, "order_type").empty())
      payload["order_type"] = order_type_for_mode(mode);
    payload["mode"] = mode;
  }
  if (!local_ref.empty()) {
    payload["local_ref"] = local_ref;
    payload["client_ref"] = local_ref;
  }
  // Resolved once here, so the snapshot and the pending row below carry the same status.
  std::string status = text_member(payload, "status");
  if (status.empty()) status = text_member(header, "status");
  if (status.empty()) status = "pending";
  store.save_restaurant_order_snapshot(payload, number, local_ref, sync_status, status);
  std::string type = text_member(payload, "order_type");
  if (type.empty()) type = text_member(header, "order_type");
  if (type.empty()) type = order_type_for_mode(mode);
  type = upper(type);
  // Dining orders show through their table mark, so only other types get a row here. An order with
  // a local reference waits until it is synced, because record_queued lists it under that
  // reference meanwhile and it would otherwise appear twice.
  if (number > 0 && type != "DINING" && (sync_status == "synced" || local_ref.empty()))
    store.upsert_restaurant_pending_order(number, type, payload, status);
}

bool order_has_waiting_actions(const RestaurantStore& store, const std::string& local_ref) {
  const std::string ref = trim(local_ref);
  // ref_of gives an empty string for a payload without a reference, so an empty `ref` would match
  // unrelated actions.
  if (ref.empty()) return false;
  for (const QueuedAction& a : store.actions_to_send())
    if (ref_of(a.payload) == ref) return true;
  for (const QueuedAction& a : store.queued_actions("sending"))
    if (ref_of(a.payload) == ref) return true;
  return false;
}

namespace {

// The order as the store knows it, else as the action carried it.
Json stored_order(RestaurantStore& store, const OrderAction& a) {
  // The reference is tried first because an order made offline may have no server number yet. The
  // result is forced to be an object, since callers set members on it.
  std::optional<Json> snap;
  if (!a.local_ref.empty()) snap = store.restaurant_order_by_local_ref(a.local_ref);
  if (!snap && a.order_no > 0) snap = store.restaurant_order_by_no(a.order_no);
  Json copy = snap ? *snap : a.order;
  if (!copy.is_object()) copy = Json::object();
  return copy;
}

std::int64_t table_of(const Json& order, std::int64_t fallback) {
  // The top level has to win: record_shift writes the new table there, while a header may still
  // name the old one.
  std::int64_t table = int_member(order, "table_id");
  if (table <= 0) table = int_member(header_of(order), "table_id");
  return table > 0 ? table : fallback;
}

// Marks the order closed (settled or cancelled): its table is free and it leaves the
// pending lists.
void record_closed(RestaurantStore& store, const OrderAction& a, std::int64_t number,
                   const std::string& status, const std::string& sync) {
  // A settle is stored with the order it carries. A cancel starts from the stored order, so its
  // lines stay on record and only the status changes.
  Json copy = a.kind == "settle" ? a.order : stored_order(store, a);
  copy["order_no"] = number;
  copy["status"] = status;
  if (!a.local_ref.empty()) {
    copy["local_ref"] = a.local_ref;
    copy["client_ref"] = a.local_ref;
  }
  store.save_restaurant_order_snapshot(copy, number, a.local_ref, sync, status);
  const std::int64_t table = a.table_id > 0 ? a.table_id : table_of(copy, 0);
  if (table > 0) store.update_restaurant_table_status(table, 0, 0, "");
  // The order may be listed under its server number or under its local reference, so both are
  // given.
  store.remove_restaurant_pending_order(number, a.local_ref);
  if (!a.local_ref.empty()) store.remove_restaurant_local_pending(a.local_ref);
}

void record_shift(RestaurantStore& store, const OrderAction& a, std::int64_t number,
                  std::int64_t to, const std::string& to_name, const std::string& sync) {
  Json copy = stored_order(store, a);
  // Must be read before table_id is overwritten below; otherwise `from` could equal `to` and the
  // old table would stay marked as taken.
  const std::int64_t from = a.table_id > 0 ? a.table_id : table_of(copy, 0);
  copy["order_no"] = number;
  copy["table_id"] = to;
  copy["table_name"] = to_name;
  cache_order_snapshot(store, copy, number, a.local_ref, sync, false, a.mode);
  if (from > 0 && from != to) store.update_restaurant_table_status(from, 0, 0, "");
  // Until the order is synced the mark carries the local reference, which keeps
  // replace_restaurant_tables from deleting or resetting it. Once synced, the reference is empty
  // and the server's table list decides again.
  if (to > 0)
    store.update_restaurant_table_status(to, 1, number, sync == "synced" ? "" : a.local_ref);
}

}  // namespace

void record_landed(RestaurantStore& store, const OrderAction& a, const Json& reply, bool replayed) {
  if (!store.is_open()) return;
  // An order made offline can get its first server number from this reply.
  std::int64_t number = int_member(reply, "order_no");
  if (number <= 0) number = a.order_no;
  // Counted after accepted has marked the action "sent", so this is the order's other work: one
  // more action waiting gives 1 and "pending", none gives 0 and "synced".
  const std::int64_t remaining =
      a.local_ref.empty() ? 0 : store.restaurant_unsynced_action_count(a.local_ref);
  const std::string sync = remaining == 0 ? "synced" : "pending";
  if (a.kind == "settle" || a.kind == "cancel") {
    record_closed(store, a, number, a.kind == "settle" ? "settled" : "cancelled", sync);
    return;
  }
  if (a.kind == "shift") {
    // The table the server names wins over the one the action asked for.
    std::int64_t to = int_member(reply, "table_id");
    std::string name = trimmed_member(reply, "table_name");
    if (to <= 0) to = a.target_table;
    if (name.empty()) name = a.target_name;
    record_shift(store, a, number, to, name, sync);
    return;
  }
  // A replayed action: the store's copy when it has one (it carries later edits made
  // offline). Sent from the screen: the order as the action sent it, which is newer than
  // anything the store holds.
  const bool stored = replayed && !a.local_ref.empty();
  Json copy = stored ? stored_order(store, a) : a.order;
  // The store's copy may hold lines added after this kitchen ticket: only what the ticket
  // carried has been printed.
  if (stored && a.kind == "kot") copy = mark_printed_as_sent(copy, a.order);
  copy["order_no"] = number;
  if (!a.local_ref.empty()) {
    copy["local_ref"] = a.local_ref;
    copy["client_ref"] = a.local_ref;
  }
  const std::string status = text_member(copy, "status");
  // The printed flag marks every line, so it is set only when the copy is the ticket's own order.
  // A stored copy had just the ticket's lines marked above.
  cache_order_snapshot(store, copy, number, a.local_ref, sync, a.kind == "kot" && !stored, a.mode);
  // A bill already settled or cancelled on this till keeps its table free.
  const std::int64_t table = table_of(copy, a.table_id);
  if (a.mode == "dining" && table > 0 && !closed_status(status))
    store.update_restaurant_table_status(table, 1, number, remaining == 0 ? "" : a.local_ref);
  // Deletes the row listed under the reference once nothing of the order waits. The row
  // cache_order_snapshot adds under the server number has an empty local_ref column, so it is not
  // touched.
  if (remaining == 0 && !a.local_ref.empty()) store.remove_restaurant_local_pending(a.local_ref);
}

void record_queued(RestaurantStore& store, const OrderAction& a) {
  if (!store.is_open()) return;
  const std::int64_t no = a.order_no;
  if (a.kind == "settle" || a.kind == "cancel") {
    // A settled bill stays "settled_pending" until record_landed writes "settled"; a cancelled one
    // gets its final status at once.
    const std::string status = a.kind == "settle" ? "settled_pending" : "cancelled";
    Json copy = a.kind == "settle" ? a.order : stored_order(store, a);
    copy["status"] = status;
    copy["local_ref"] = a.local_ref;
    copy["client_ref"] = a.local_ref;
    store.save_restaurant_order_snapshot(copy, no, a.local_ref, "pending", status);
    store.remove_restaurant_pending_order(no, a.local_ref);
    store.remove_restaurant_local_pending(a.local_ref);
    if (a.table_id > 0) store.update_restaurant_table_status(a.table_id, 0, 0, "");
    return;
  }
  if (a.kind == "shift") {
    record_shift(store, a, no, a.target_table, a.target_name, "pending");
    return;
  }
  cache_order_snapshot(store, a.order, no, a.local_ref, "pending", a.kind == "kot", a.mode);
  // Read back so that the pending row shows what the snapshot holds, including the printed marks a
  // "kot" has just set. The action's own order stands in when nothing is found.
  Json snap = store.restaurant_order_by_local_ref(a.local_ref).value_or(a.order);
  if (a.mode != "dining") {
    const Json totals =
        snap.contains("totals") && snap["totals"].is_object() ? snap["totals"] : Json::object();
    snap["status"] = "offline_pending";
    // net_total wins over grand_total: totals holding only a grand_total of 250 give 250, and
    // totals with neither give 0.
    snap["net_total"] = totals.contains("net_total")     ? totals["net_total"]
                        : totals.contains("grand_total") ? totals["grand_total"]
                                                         : Json(0);
    store.add_restaurant_local_pending(a.local_ref, order_type_for_mode(a.mode), snap);
  } else if (a.table_id > 0) {
    store.update_restaurant_table_status(a.table_id, 1, no, a.local_ref);
  }
}

std::optional<Json> unsynced_order_copy(const RestaurantStore& store, std::int64_t order_no,
                                        const std::string& local_ref) {
  if (!store.is_open()) return std::nullopt;
  std::optional<Json> copy;
  if (!trim(local_ref).empty()) copy = store.restaurant_order_by_local_ref(local_ref);
  if (!copy && order_no > 0) copy = store.restaurant_order_by_no(order_no);
  if (!copy || closed_status(text_member(*copy, "status"))) return std::nullopt;
  const std::string ref = trimmed_member(*copy, "local_ref");
  // Either sign is enough: a snapshot not marked "synced", or a synced one whose reference still
  // has unsynced actions.
  const bool waiting = text_member(*copy, "sync_status") != "synced" ||
                       (!ref.empty() && store.restaurant_unsynced_action_count(ref) > 0);
  return waiting ? copy : std::nullopt;
}

bool OfflineReplay::begin() {
  // A second begin during a run would replace the queue and drop the action still awaiting its
  // answer.
  if (_running || !_store.is_open()) return false;
  // Sent, but the till stopped before the answer came: the server may have it.
  for (const QueuedAction& a : _store.queued_actions("sending"))
    _store.mark_restaurant_action(a.id, "check",
                                  "Sent before the till stopped; checked with the server first.");
  // Read after the loop above, so actions just moved to "check" are included. Actions recorded
  // from here on wait for a later run.
  _queue = _store.actions_to_send();
  _at = 0;
  _current.reset();
  if (_queue.empty()) return false;
  _running = true;
  return true;
}

std::optional<OfflineReplay::Step> OfflineReplay::next() {
  _current.reset();
  if (!_running) return std::nullopt;
  if (_at >= _queue.size()) {
    _running = false;
    return std::nullopt;
  }
  const QueuedAction& a = _queue[_at++];
  Step s;
  s.id = a.id;
  s.action = a.action;
  s.mode = a.mode;
  s.check = a.status == "check";
  s.payload = a.payload;
  s.local_ref = ref_of(s.payload);
  std::optional<Json> snap;
  if (!s.local_ref.empty()) snap = _store.restaurant_order_by_local_ref(s.local_ref);
  // An earlier action of the same order may have brought its server number since this one was
  // recorded, so the snapshot is asked first. A payload recorded with 0 goes out with 17 once the
  // snapshot holds 17; with no number in either place, order_no is left as it was.
  std::int64_t mapped = snap ? int_member(*snap, "order_no") : 0;
  if (mapped <= 0) mapped = int_member(s.payload, "order_no");
  if (mapped > 0) s.payload["order_no"] = mapped;
  s.payload["local_ref"] = s.local_ref;
  s.payload["client_ref"] = s.local_ref;
  static const char* const KINDS[] = {"kot", "preprint", "settle", "shift", "cancel"};
  bool known = false;
  for (const char* k : KINDS) known = known || s.action == k;
  // An action of an unlisted kind is sent as a plain save of the open order.
  if (!known) s.action = "save_open";
  // Until its answer comes, the action counts as possibly sent.
  _store.mark_restaurant_action(s.id, "sending", a.error);
  _current = s;
  return s;
}

void OfflineReplay::accepted(const Json& reply) {
  if (!_current) return;
  // Copied out before the reset destroys the step. With _current empty, a second answer to the
  // same action does nothing.
  const Step s = *_current;
  _current.reset();
  _store.mark_restaurant_action(s.id, "sent");
  record_landed(_store, s.order_action(), reply, true);
}

void OfflineReplay::lost(const std::string& error) {
  if (!_current) return;
  const Step s = *_current;
  _current.reset();
  // Never sent: it waits as it was. Sent with its answer lost: asked about first.
  _store.mark_restaurant_action(s.id, s.check ? "check" : "pending", error);
  // Saves the stored order again as it is, with "pending" as its sync status, so
  // unsynced_order_copy goes on offering it unless it is closed.
  if (!s.local_ref.empty()) {
    if (auto snap = _store.restaurant_order_by_local_ref(s.local_ref))
      cache_order_snapshot(_store, *snap, int_member(*snap, "order_no"), s.local_ref, "pending",
                           false, s.mode);
  }
  _running = false;
}

void OfflineReplay::unanswered(const std::string& error) {
  if (!_current) return;
  // Has to be set before lost copies the step: it is what turns the action's new status from
  // "pending" into "check".
  _current->check = true;
  lost(error);
}

void OfflineReplay::refused(const std::string& error) {
  if (!_current) return;
  const Step s = *_current;
  _current.reset();
  // Unlike lost, this leaves _running set, so next carries on with the rest of the queue. An
  // "unknown" action is still counted by other_tenants_with_unsynced as work the server has not
  // had.
  _store.mark_restaurant_action(s.id, "unknown", error);
  if (!s.local_ref.empty()) {
    if (auto snap = _store.restaurant_order_by_local_ref(s.local_ref))
      cache_order_snapshot(_store, *snap, int_member(*snap, "order_no"), s.local_ref, "unknown",
                           false, s.mode);
  }
}

}  // namespace kova::restaurant
