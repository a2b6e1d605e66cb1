// The restaurant screen's offline work: recording an action against the local store when
// the server cannot be reached, settling a bill offline, and replaying what was recorded
// once the server answers again.
#include <QPushButton>
#include <QTimer>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/cache.h"
#include "restaurant/offline_bills_dialog.h"
#include "restaurant/restaurant_modes.h"
#include "restaurant/restaurant_replay.h"
#include "restaurant/restaurant_window.h"
#include "rules/num.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

std::int64_t int_member(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && !_is_blank(row[key]) ? _int(row[key]) : 0;
}

std::string text_member(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string()
             ? trim(row[key].get<std::string>())
             : "";
}

Json totals_of(const Json& row) {
  if (row.is_object() && row.contains("totals") && row["totals"].is_object()) return row["totals"];
  if (row.is_object() && row.contains("header") && row["header"].is_object() &&
      row["header"].contains("totals") && row["header"]["totals"].is_object())
    return row["header"]["totals"];
  return Json::object();
}

// The reference of the order on screen, else the payload's, else a fresh one.
std::string order_ref(const std::string& window_ref, const Json& payload) {
  std::string ref = trim(window_ref);
  if (ref.empty()) ref = text_member(payload, "local_ref");
  if (ref.empty()) ref = text_member(payload, "client_ref");
  if (ref.empty()) ref = new_local_ref();
  return ref;
}

}  // namespace

void RestaurantWindow::_queue_restaurant_offline(const std::string& action, const Json& in) {
  Cache* store = _store();
  if (!store) {
    set_status("Offline cache unavailable.");
    return;
  }
  Json payload = in;
  const std::string ref = order_ref(_order.local_ref, payload);
  _order.local_ref = ref;
  payload["local_ref"] = ref;
  payload["client_ref"] = ref;
  if (_order.order_no > 0) payload["order_no"] = _order.order_no;
  const std::string mode = _order.mode;
  store->queue_restaurant_action(new_local_ref(), action, mode, payload);
  const std::int64_t no = int_member(payload, "order_no");
  if (action == "kot") _print_offline_kot(ref, payload);
  if (action == "preprint")
    _start_bill_print(false, no, payload, totals_of(payload), Json::object(), true, ref);
  cache_order_snapshot(*store, payload, no, ref, "pending", action == "kot", mode);
  Json snap = store->restaurant_order_by_local_ref(ref).value_or(payload);
  if (mode != "dining") {
    const Json totals = totals_of(snap);
    snap["status"] = "offline_pending";
    snap["net_total"] = totals.contains("net_total")     ? totals["net_total"]
                        : totals.contains("grand_total") ? totals["grand_total"]
                                                         : Json(0);
    store->add_restaurant_local_pending(ref, order_type_for_mode(mode), snap);
  } else if (_order.table_id > 0) {
    store->update_restaurant_table_status(_order.table_id, 1, no, ref);
  }
  _refresh_offline_sync_status();
  const bool queued_behind = !offline();
  if (queued_behind) {
    // Online, but earlier offline work of this order is still waiting: this action goes
    // after it, so the server sees them in the order they were done.
    show_toast("Queued after this order's offline work; it syncs now.", "info", 3200);
    QTimer::singleShot(0, this, &RestaurantWindow::push_offline_actions);
  } else {
    show_toast(
        action == "kot" ? QString::fromUtf8("Offline \u2014 KOT saved locally and queued for sync.")
        : action == "preprint"
            ? QString::fromUtf8("Offline \u2014 Pre-print saved locally and queued for sync.")
            : QString::fromUtf8("Offline \u2014 order saved locally and queued for sync."),
        "warning", 3200);
  }
  reset_after_open_action(mode);
  refresh_live_restaurant_state();
}

void RestaurantWindow::_queue_paid_offline(const Json& in, const Json& payment, bool print) {
  Cache* store = _store();
  if (!store) {
    set_status("Offline cache unavailable.");
    return;
  }
  Json payload = in;
  const std::string ref = order_ref(_order.local_ref, payload);
  _order.local_ref = ref;
  payload["local_ref"] = ref;
  payload["client_ref"] = ref;
  if (_order.order_no > 0) payload["order_no"] = _order.order_no;
  payload["status"] = "settled_pending";
  const std::string mode = _order.mode;
  store->queue_restaurant_action(new_local_ref(), "settle", mode, payload);
  const std::int64_t no = int_member(payload, "order_no");
  store->save_restaurant_order_snapshot(payload, no, ref, "pending", "settled_pending");
  store->remove_restaurant_pending_order(no, ref);
  if (_order.table_id > 0) store->update_restaurant_table_status(_order.table_id, 0, 0, "");
  if (print) _start_bill_print(true, no, payload, totals_of(payload), payment, true, ref);
  _refresh_offline_sync_status();
  reset_after_open_action(mode);
  refresh_live_restaurant_state();
  if (!offline()) QTimer::singleShot(0, this, &RestaurantWindow::push_offline_actions);
  set_status(QString::fromUtf8("Offline \u2014 paid bill saved and queued for sync"));
}

// ---- replay

void RestaurantWindow::push_offline_actions() {
  Cache* store = _store();
  if (_pushing_restaurant || offline() || !store) return;
  if (!_replay) _replay = std::make_unique<OfflineReplay>(*store);
  if (!_replay->begin()) return;
  _pushing_restaurant = true;
  _push_restaurant_action_at();
}

void RestaurantWindow::_push_restaurant_action_at() {
  const auto step = _replay->next();
  if (!step) {
    _pushing_restaurant = false;
    _refresh_offline_sync_status();
    refresh_live_restaurant_state();
    return;
  }
  std::shared_ptr<RestaurantApi> api = _api;
  const std::string action = step->action;
  const Json payload = step->payload;
  _tasks->submit(
      this,
      [api, action, payload] {
        if (action == "kot") return api->kot(payload);
        if (action == "preprint") return api->preprint(payload);
        if (action == "settle") return api->settle(payload);
        return api->save_open(payload);
      },
      [this](const Json& reply) {
        _replay->accepted(reply);
        set_connection(true);
        _refresh_offline_sync_status();
        _push_restaurant_action_at();
      },
      [this](std::exception_ptr e) {
        if (server_unavailable(e)) {
          _replay->lost(error_message(e));
          _pushing_restaurant = false;
          set_connection(false);
          _refresh_offline_sync_status();
          return;
        }
        _replay->refused(error_message(e));
        _refresh_offline_sync_status();
        _push_restaurant_action_at();
      });
}

// ---- offline bills

void RestaurantWindow::show_offline_bills_dialog() {
  Cache* store = _store();
  if (!store) {
    set_status("Offline cache unavailable.");
    return;
  }
  auto* dialog = new OfflineBillsDialog(store->restaurant_order_snapshots(true), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &OfflineBillsDialog::bill_opened, this, [this](const Json& payload) {
    load_payload_into_screen(payload);
    set_status("Offline bill loaded");
  });
  connect(dialog, &QDialog::finished, this, [this] { _refresh_offline_sync_status(); });
  dialog->open();
}

}  // namespace kova::restaurant
