#include "restaurant/restaurant_replay.h"

#include <QString>

#include "core/cache.h"
#include "core/uuid.h"
#include "restaurant/kot_planner.h"
#include "restaurant/restaurant_modes.h"
#include "rules/num.h"
#include "rules/text.h"

namespace kova::restaurant {
namespace {

std::string text_member(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string() ? row[key].get<std::string>()
                                                                      : "";
}

std::int64_t int_member(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && !_is_blank(row[key]) ? _int(row[key]) : 0;
}

const Json& header_of(const Json& payload) {
  static const Json none = Json::object();
  return payload.is_object() && payload.contains("header") && payload["header"].is_object()
             ? payload["header"]
             : none;
}

std::string ref_of(const Json& payload) {
  std::string ref = trim(text_member(payload, "local_ref"));
  if (ref.empty()) ref = trim(text_member(payload, "client_ref"));
  return ref;
}

std::string upper(const std::string& s) {
  return QString::fromStdString(s).toUpper().toStdString();
}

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

void cache_order_snapshot(Cache& store, const Json& payload_in, std::int64_t order_no,
                          const std::string& local_ref_in, const std::string& sync_status,
                          bool printed, const std::string& current_mode) {
  if (!store.is_open()) return;
  Json payload = printed ? mark_all_printed(payload_in) : payload_in;
  if (!payload.is_object()) payload = Json::object();
  const Json header = header_of(payload);
  std::int64_t number = order_no > 0 ? order_no : int_member(payload, "order_no");
  if (number <= 0) number = int_member(header, "order_no");
  std::string local_ref = trim(local_ref_in);
  if (local_ref.empty()) local_ref = ref_of(payload);
  std::string mode = text_member(payload, "mode");
  if (mode.empty()) mode = text_member(header, "mode");
  if (mode.empty()) mode = current_mode;
  payload["order_no"] = number;
  if (!payload.contains("header")) {
    if (text_member(payload, "order_type").empty())
      payload["order_type"] = order_type_for_mode(mode);
    payload["mode"] = mode;
  }
  if (!local_ref.empty()) {
    payload["local_ref"] = local_ref;
    payload["client_ref"] = local_ref;
  }
  std::string status = text_member(payload, "status");
  if (status.empty()) status = text_member(header, "status");
  if (status.empty()) status = "pending";
  store.save_restaurant_order_snapshot(payload, number, local_ref, sync_status, status);
  std::string type = text_member(payload, "order_type");
  if (type.empty()) type = text_member(header, "order_type");
  if (type.empty()) type = order_type_for_mode(mode);
  type = upper(type);
  if (number > 0 && type != "DINING" && (sync_status == "synced" || local_ref.empty()))
    store.upsert_restaurant_pending_order(number, type, payload, status);
}

bool order_has_waiting_actions(const Cache& store, const std::string& local_ref) {
  const std::string ref = trim(local_ref);
  if (ref.empty()) return false;
  for (const char* status : {"pending", "sending"})
    for (const Json& a : store.restaurant_offline_actions(status))
      if (ref_of(a.contains("payload") ? a["payload"] : Json()) == ref) return true;
  return false;
}

bool OfflineReplay::begin() {
  if (_running || !_store.is_open()) return false;
  for (const Json& a : _store.restaurant_offline_actions("sending"))
    _store.mark_restaurant_action(text_member(a, "local_id"), "pending",
                                  "Recovered after interrupted sync.");
  _queue = _store.restaurant_offline_actions("pending");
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
  const Json& a = _queue[_at++];
  Step s;
  s.id = text_member(a, "local_id");
  s.action = text_member(a, "action");
  s.mode = text_member(a, "mode");
  s.payload = a.contains("payload") && a["payload"].is_object() ? a["payload"] : Json::object();
  s.local_ref = ref_of(s.payload);
  std::optional<Json> snap;
  if (!s.local_ref.empty()) snap = _store.restaurant_order_by_local_ref(s.local_ref);
  std::int64_t mapped = snap ? int_member(*snap, "order_no") : 0;
  if (mapped <= 0) mapped = int_member(s.payload, "order_no");
  if (mapped > 0) s.payload["order_no"] = mapped;
  s.payload["local_ref"] = s.local_ref;
  s.payload["client_ref"] = s.local_ref;
  if (s.action != "kot" && s.action != "preprint" && s.action != "settle") s.action = "save_open";
  _store.mark_restaurant_action(s.id, "sending", text_member(a, "error"));
  _current = s;
  return s;
}

void OfflineReplay::accepted(const Json& reply) {
  if (!_current) return;
  const Step s = *_current;
  _current.reset();
  std::int64_t number = int_member(reply, "order_no");
  if (number <= 0) number = int_member(s.payload, "order_no");
  _store.mark_restaurant_action(s.id, "sent");
  const std::int64_t remaining =
      s.local_ref.empty() ? 0 : _store.restaurant_unsynced_action_count(s.local_ref);
  const std::string sync = remaining == 0 ? "synced" : "pending";
  std::optional<Json> snap;
  if (!s.local_ref.empty()) snap = _store.restaurant_order_by_local_ref(s.local_ref);
  Json copy = snap ? *snap : s.payload;
  copy["order_no"] = number;
  if (!s.local_ref.empty()) {
    copy["local_ref"] = s.local_ref;
    copy["client_ref"] = s.local_ref;
  }
  std::int64_t table = int_member(copy, "table_id");
  if (table <= 0) table = int_member(header_of(copy), "table_id");
  if (s.action == "settle") {
    copy["status"] = "settled";
    _store.save_restaurant_order_snapshot(copy, number, s.local_ref, sync, "settled");
    if (table > 0) _store.update_restaurant_table_status(table, 0, 0, "");
    _store.remove_restaurant_pending_order(number, s.local_ref);
    return;
  }
  std::string status = text_member(copy, "status");
  cache_order_snapshot(_store, copy, number, s.local_ref, sync, false, s.mode);
  // A bill already settled or cancelled on this till keeps its table free.
  if (table > 0 && !closed_status(status))
    _store.update_restaurant_table_status(table, 1, number, remaining == 0 ? "" : s.local_ref);
  if (remaining == 0 && !s.local_ref.empty()) _store.remove_restaurant_local_pending(s.local_ref);
}

void OfflineReplay::lost(const std::string& error) {
  if (!_current) return;
  const Step s = *_current;
  _current.reset();
  _store.mark_restaurant_action(s.id, "pending", error);
  if (!s.local_ref.empty()) {
    if (auto snap = _store.restaurant_order_by_local_ref(s.local_ref))
      cache_order_snapshot(_store, *snap, int_member(*snap, "order_no"), s.local_ref, "pending",
                           false, s.mode);
  }
  _running = false;
}

void OfflineReplay::refused(const std::string& error) {
  if (!_current) return;
  const Step s = *_current;
  _current.reset();
  _store.mark_restaurant_action(s.id, "unknown", error);
  if (!s.local_ref.empty()) {
    if (auto snap = _store.restaurant_order_by_local_ref(s.local_ref))
      cache_order_snapshot(_store, *snap, int_member(*snap, "order_no"), s.local_ref, "unknown",
                           false, s.mode);
  }
}

}  // namespace kova::restaurant
