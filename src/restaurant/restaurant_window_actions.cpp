// The restaurant screen's order actions that keep an order open: save, shift, cancel.
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "restaurant/floor_rules.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"
#include "rules/num.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {

// Checks whether an open order may be saved, shifted or cancelled, then packs the screen into an
// OrderAction and passes it to send_or_queue. Saving has no offline check here, so it reaches
// send_or_queue with or without a connection, while shifting and cancelling stop when offline.
// Those two also snapshot the order first, ask their questions second and add the answers to the
// snapshot last. Saving calls _ensure_local_ref before the action is built, so order_context is
// read after that step.
void RestaurantWindow::save_open_order() {
  if (_saving_order || !validate_open_order() || _order_closed_here()) return;
  _ensure_local_ref();
  send_or_queue(make_order_action("save_open", order_context(), build_order_payload("save_open")));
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
  // The order the questions name is the one shifted, whatever the screen shows by the time
  // the waiter answers.
  OrderAction action =
      make_order_action("shift", order_context(), build_order_payload("save_open"));
  // Labels keep the order of targets, because the index that comes back from the prompt is used to
  // pick from targets. The id in a label, as in "T4  [#12]", tells apart tables that share a
  // display name.
  QStringList items;
  for (const Json& t : targets)
    items << to_qt(table_display_name(t) + "  [#" + std::to_string(table_id(t)) + "]");
  const std::string current = _order.table_name.empty() ? "Current Table" : _order.table_name;
  const auto choice =
      _prompts.choose
          ? _prompts.choose("Shift Table",
                            to_qt("Current: " + current + "\n\nSelect target table:"), items)
          : std::nullopt;
  // An empty choice, which an unset prompt also gives, ends the shift quietly. The range is tested
  // before the cast below, where -1 would turn into a huge index.
  if (!choice || *choice < 0 || *choice >= static_cast<int>(targets.size())) return;
  const Json target = targets[static_cast<std::size_t>(*choice)];
  const std::string target_name = table_display_name(target);
  const QString question = to_qt("Shift Order #" + std::to_string(no) + " from\n\n" + current +
                                 "\n\nto\n\n" + target_name + "?");
  // A missing confirm prompt counts as a refusal, so no order is shifted without a yes.
  if (!_prompts.confirm || !_prompts.confirm("Confirm Shift Table", question)) return;
  action.target_table = table_id(target);
  action.target_name = target_name;
  send_or_queue(std::move(action));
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
  // The order the questions name is the one cancelled, whatever the screen shows by then.
  OrderAction action = make_order_action("cancel", order_context(), build_order_payload("cancel"));
  const auto reason = _prompts.ask_text
                          ? _prompts.ask_text("Cancel Order", "Cancellation reason (optional):")
                          : std::optional<QString>();
  // No value ends the cancellation, whereas an empty reason goes on, since the reason is optional.
  if (!reason) return;
  const QString question =
      QString(
          "Are you sure you want to cancel Order #%1?\n\n"
          "This will free the dining table and reverse linked Restaurant entries.")
          .arg(no);
  if (!_prompts.confirm || !_prompts.confirm("Confirm Cancel Order", question)) return;
  action.reason = trim(to_std(*reason));
  send_or_queue(std::move(action));
}

}  // namespace kova::restaurant
