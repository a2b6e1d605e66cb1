// The restaurant screen's order actions that keep an order open: save, shift, cancel.
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/cache.h"
#include "restaurant/floor_rules.h"
#include "restaurant/restaurant_window.h"
#include "rules/num.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

std::string text_member(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string() ? row[key].get<std::string>()
                                                                      : "";
}

QString order_text(std::int64_t no) { return QString("Order #%1").arg(no); }

}  // namespace

void RestaurantWindow::save_open_order() {
  if (_saving_order || !validate_open_order() || _order_closed_here()) return;
  _ensure_local_ref();
  const Json payload = build_order_payload("save_open");
  if (_must_queue()) {
    _probe_connection_if_needed();
    _queue_restaurant_offline("save_open", payload);
    return;
  }
  _saving_order = true;
  _save_button->setEnabled(false);
  set_status("Saving order...");
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this, [api, payload] { return api->save_open(payload); },
      [this, payload](const Json& reply) {
        _saving_order = false;
        _save_button->setEnabled(true);
        set_connection(true);
        const std::int64_t no = reply.contains("order_no") ? _int(reply["order_no"]) : 0;
        const std::string mode = payload["mode"].get<std::string>();
        const std::int64_t table = _int(payload["table_id"]);
        const std::string local_ref = payload["local_ref"].get<std::string>();
        _order.order_no = no;
        _cache_snapshot(payload, no, local_ref);
        if (mode == "dining" && table > 0) {
          if (Cache* store = _store()) store->update_restaurant_table_status(table, 1, no, "");
        }
        show_toast(order_text(no) + " saved successfully.", "success");
        reset_after_open_action(mode);
        refresh_live_restaurant_state();
      },
      [this, payload](std::exception_ptr e) {
        _saving_order = false;
        _save_button->setEnabled(true);
        if (server_unavailable(e)) {
          set_connection(false);
          _queue_restaurant_offline("save_open", payload);
          return;
        }
        show_toast(to_qt(error_message(e)), "danger");
      });
}

void RestaurantWindow::shift_current_order_table() {
  if (_order.mode != "dining") {
    set_status("Shift Table is available for Dining orders only.");
    return;
  }
  const std::int64_t no = _order.order_no;
  if (no <= 0) {
    set_status("Please load or save the order before shifting table.");
    return;
  }
  if (_order.table_id <= 0) {
    set_status("Current dining table is not selected.");
    return;
  }
  if (offline()) {
    _probe_connection_if_needed();
    set_status(QString::fromUtf8("Offline \u2014 Shift Table requires server connection."));
    return;
  }
  const auto targets = shift_targets(_table_rows, _order.table_id);
  if (targets.empty()) {
    if (_prompts.inform) _prompts.inform("Shift Table", "No free target table is available.");
    return;
  }
  QStringList items;
  for (const Json& t : targets)
    items << to_qt(table_display_name(t) + "  [#" + std::to_string(table_id(t)) + "]");
  const std::string current = _order.table_name.empty() ? "Current Table" : _order.table_name;
  const auto choice =
      _prompts.choose
          ? _prompts.choose("Shift Table",
                            to_qt("Current: " + current + "\n\nSelect target table:"), items)
          : std::nullopt;
  if (!choice || *choice < 0 || *choice >= static_cast<int>(targets.size())) return;
  const Json target = targets[static_cast<std::size_t>(*choice)];
  const std::string target_name = table_display_name(target);
  const QString question = to_qt("Shift Order #" + std::to_string(no) + " from\n\n" + current +
                                 "\n\nto\n\n" + target_name + "?");
  if (!_prompts.confirm || !_prompts.confirm("Confirm Shift Table", question)) return;

  const std::int64_t old_table = _order.table_id;
  const std::int64_t target_id = table_id(target);
  _shift_table_button->setEnabled(false);
  set_status(to_qt("Shifting Order #" + std::to_string(no) + " to " + target_name + "..."));
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this,
      [api, no, target_id] {
        return api->shift_table(Json{{"order_no", no}, {"table_id", target_id}});
      },
      [this, no, old_table, target_id, target_name](const Json& reply) {
        _shift_table_button->setEnabled(true);
        set_connection(true);
        std::int64_t new_id = reply.contains("table_id") ? _int(reply["table_id"]) : 0;
        std::string new_name = trim(text_member(reply, "table_name"));
        if (new_id <= 0) new_id = target_id;
        if (new_name.empty()) new_name = target_name;
        if (Cache* store = _store()) {
          store->update_restaurant_table_status(old_table, 0, 0, "");
          store->update_restaurant_table_status(new_id, 1, no, "");
        }
        _order.table_id = new_id;
        _order.table_name = new_name;
        Json payload = build_order_payload("save_open");
        payload["order_no"] = no;
        _cache_snapshot(payload, no, _order.local_ref);
        reload_tables_from_store();
        const std::string message = trim(text_member(reply, "message"));
        set_status(to_qt(message.empty()
                             ? "Order #" + std::to_string(no) + " shifted to " + new_name + "."
                             : message));
        _refresh_one_table_status(old_table);
        _refresh_one_table_status(new_id);
        focus_default_product_entry();
      },
      [this](std::exception_ptr e) {
        _shift_table_button->setEnabled(true);
        if (server_unavailable(e)) {
          set_connection(false);
          set_status(QString::fromUtf8("Connection lost \u2014 table was not shifted."));
          return;
        }
        set_status(to_qt(error_message(e)));
      });
}

void RestaurantWindow::cancel_current_order() {
  const std::int64_t no = _order.order_no;
  if (no <= 0) {
    set_status("Please load or save an order before cancelling.");
    return;
  }
  if (_order_closed_here()) return;
  if (offline()) {
    _probe_connection_if_needed();
    set_status(QString::fromUtf8("Offline \u2014 Cancel Order requires server connection."));
    return;
  }
  const auto reason = _prompts.ask_text
                          ? _prompts.ask_text("Cancel Order", "Cancellation reason (optional):")
                          : std::optional<QString>();
  if (!reason) return;
  const QString question =
      QString(
          "Are you sure you want to cancel Order #%1?\n\n"
          "This will free the dining table and reverse linked Restaurant entries.")
          .arg(no);
  if (!_prompts.confirm || !_prompts.confirm("Confirm Cancel Order", question)) return;

  const std::string mode = _order.mode;
  const std::int64_t table = _order.table_id;
  const std::string reason_text = trim(to_std(*reason));
  _cancel_button->setEnabled(false);
  set_status(QString("Cancelling Order #%1...").arg(no));
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this,
      [api, no, reason_text] {
        return api->cancel(Json{{"order_no", no}, {"reason", reason_text}});
      },
      [this, no, mode, table](const Json& reply) {
        _cancel_button->setEnabled(true);
        set_connection(true);
        if (Cache* store = _store()) {
          Json payload = build_order_payload("cancel");
          payload["order_no"] = no;
          payload["status"] = "cancelled";
          store->save_restaurant_order_snapshot(payload, no, _order.local_ref, "synced",
                                                "cancelled");
          if (table > 0) store->update_restaurant_table_status(table, 0, 0, "");
        }
        reset_after_open_action(mode);
        if (mode == "dining") {
          reload_tables_from_store();
          _refresh_one_table_status(table);
        } else {
          load_pending_orders();
        }
        const std::string message = trim(text_member(reply, "message"));
        set_status(to_qt(message.empty()
                             ? "Order #" + std::to_string(no) + " cancelled successfully."
                             : message));
      },
      [this](std::exception_ptr e) {
        _cancel_button->setEnabled(true);
        if (server_unavailable(e)) {
          set_connection(false);
          set_status(QString::fromUtf8("Connection lost \u2014 order was not cancelled."));
          return;
        }
        set_status(to_qt(error_message(e)));
      });
}

}  // namespace kova::restaurant
