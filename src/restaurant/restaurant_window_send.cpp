// The restaurant screen's one path for order actions: send or queue, the answer applied to
// the action's own order, and the replay of queued actions through the same landing.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>
#include <utility>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/json_members.h"
#include "core/serial_lane.h"
#include "core/till_journal.h"
#include "restaurant/restaurant_replay.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"
#include "restaurant/settlement.h"
#include "rules/num.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

// Gives an object whatever the row holds: missing or malformed totals become {}, so the bill
// prints that rely on it never receive a null in their place.
Json totals_of(const Json& row) {
  if (row.is_object() && row.contains("totals") && row["totals"].is_object()) return row["totals"];
  return Json::object();
}

// The number is passed apart from the action because a first save has none until the reply brings
// it. With no = 0 and table "T4" the words are "The order on T4".
std::string order_words(const OrderAction& a, std::int64_t no) {
  if (no > 0) return "Order #" + std::to_string(no);
  if (!a.table_name.empty()) return "The order on " + a.table_name;
  return "The order";
}

// What the waiter is told when an action is kept for later.
QString queued_words(const OrderAction& a, bool check_first) {
  // Asked before the kind: after a send without an answer the server may hold the action already,
  // so the words promise a check and not a plain later send.
  if (check_first)
    return to_qt(order_words(a, a.order_no) +
                 ": no answer from the server. Kept, and checked with the server before it is "
                 "sent again.");
  if (a.kind == "kot")
    return QString::fromUtf8("Offline \u2014 KOT saved locally and queued for sync.");
  if (a.kind == "preprint")
    return QString::fromUtf8("Offline \u2014 Pre-print saved locally and queued for sync.");
  if (a.kind == "settle")
    return QString::fromUtf8("Offline \u2014 paid bill saved and queued for sync");
  if (a.kind == "cancel")
    return to_qt(order_words(a, a.order_no) + " will be cancelled when the server is back.");
  if (a.kind == "shift")
    return to_qt(order_words(a, a.order_no) + " will move to " + a.target_name +
                 " when the server is back.");
  return QString::fromUtf8("Offline \u2014 order saved locally and queued for sync.");
}

// Whether the order as the screen would send it now is the one the action sent: the
// waiter may go on with an order while its save or ticket is on the way.
bool same_order_content(const Json& sent, const Json& now) {
  // An order number or local reference gained since the send is not in this list, so it does not
  // count as a change. A member absent from both sides compares null with null and passes.
  for (const char* key : {"items", "totals", "remarks", "table_id", "waiter_t_id", "customer_name",
                          "customer_phone", "customer_address", "delivery_person_t_id",
                          "food_app_id", "food_app_order_no", "credit_customer_id"})
    if (member_or(sent, key, Json()) != member_or(now, key, Json())) return false;
  return true;
}

}  // namespace

// Only saves, tickets and pre-prints are compared with the screen; for a settle or cancel this
// answers false, so _action_landed resets the screen instead of keeping edits.
bool RestaurantWindow::_changed_since(const OrderAction& a) const {
  if (a.kind != "save_open" && a.kind != "kot" && a.kind != "preprint") return false;
  return !same_order_content(a.order, build_order_payload(a.kind));
}

// Takes the place of the screen reset when the order was edited during the send. The order learns
// its number, so what is sent next can name the same order.
void RestaurantWindow::_keep_changes_made_since(const OrderAction& a, std::int64_t no) {
  if (_order.order_no <= 0 && no > 0) {
    _order.order_no = no;
    _order_no_edit->setText(QString::number(no));
  }
  if (a.kind == "kot") {
    // What the ticket carried is with the kitchen now: only what came after is new.
    std::map<std::int64_t, double> sent;
    // Quantities are summed per product id: two ticket rows of product 7 with 2 and 1 give 3.
    for (const Json& item : member_or(a.payload, "items", Json::array()))
      sent[int_member(item, "product_id")] += _num(member_or(item, "qty", 0));
    // The lines are copied out before the clear, then appended again in their old order with the
    // new printed quantities.
    std::vector<CartLine> lines = _cart.lines();
    _cart.clear();
    for (CartLine& line : lines) {
      const auto it = sent.find(line.id);
      // The printed quantity never goes down: a line marked 3 stays 3 when the ticket carried 2,
      // and a line without a mark counts as 0.
      if (it != sent.end()) line.printed_qty = std::max(line.printed_qty.value_or(0.0), it->second);
      _cart.append(std::move(line));
    }
    refresh_cart();
  }
}

// An answer can arrive after another order was opened, so the screen is touched only when the
// action's reference or number matches it.
bool RestaurantWindow::_on_screen(const OrderAction& a) const {
  return a.about(_order.local_ref, _order.order_no);
}

// _saving_order is one flag for every kind, and signing out and closing are refused while it is
// set. Each way out of a send must therefore call this with false. Kinds not named here,
// "save_open" among them, use the save button.
void RestaurantWindow::_set_action_running(const std::string& kind, bool running) {
  _saving_order = running;
  QPushButton* button = kind == "kot"        ? _kot_button
                        : kind == "preprint" ? _preprint_button
                        : kind == "settle"   ? _paid_button
                        : kind == "shift"    ? _shift_table_button
                        : kind == "cancel"   ? _cancel_button
                                             : _save_button;
  button->setEnabled(!running);
}

// Does nothing without a store. Otherwise the write runs on the store lane in the order posted,
// holding its own copy of the store handle.
void RestaurantWindow::_store_write(std::function<void(RestaurantStore&)> write) {
  if (!_store()) return;
  _lane->post([store = _rstore, write = std::move(write)] { write(*store); });
}

// Runs `then` once the writes posted so far are done. Callers use it to refresh widgets from the
// store, which would show the old state if read directly after posting.
void RestaurantWindow::_after_store_writes(std::function<void()> then) {
  _lane->after(this, std::move(then));
}

void RestaurantWindow::send_or_queue(OrderAction action) {
  // Whether earlier work of this order still waits is known once the writes before this
  // action are in the store; until then the action's button stays down.
  _set_action_running(action.kind, true);
  // The lambda is mutable so the captured action can be moved on; without it the move would
  // quietly become a copy.
  _after_store_writes(
      [this, action = std::move(action)]() mutable { _send_or_queue_now(std::move(action)); });
}

void RestaurantWindow::_send_or_queue_now(OrderAction action) {
  if (_must_queue(action)) {
    // Nothing is sent on this path, so no answer will come to release the button. The queued
    // action needs no check either, since this attempt never reached the server.
    _set_action_running(action.kind, false);
    _probe_connection_if_needed();
    _queue_action(std::move(action), false);
    return;
  }
  static const std::map<std::string, const char*> WORKING = {
      {"save_open", "Saving order..."},       {"kot", "Sending KOT..."},
      {"preprint", "Preparing pre-print..."}, {"settle", "Settling order..."},
      {"cancel", "Cancelling order..."},      {"shift", "Shifting table..."}};
  const auto working = WORKING.find(action.kind);
  if (working != WORKING.end()) set_status(working->second);
  // The job captures the api handle and a copy of the action, not the window's members, so it
  // keeps working on what was sent even if the screen moves on to another order.
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this, [api, action] { return send_order_action(*api, action); },
      [this, action](const Json& reply) {
        _set_action_running(action.kind, false);
        set_connection(true);
        _action_landed(action, reply, true);
      },
      [this, action](std::exception_ptr e) {
        _set_action_running(action.kind, false);
        _action_failed(action, e);
      });
}

// A server that answered with a refusal gets its message shown, and the order stays on screen
// unqueued. Only an unavailable server leads to the queue.
void RestaurantWindow::_action_failed(const OrderAction& a, const std::exception_ptr& e) {
  if (!server_unavailable(e)) {
    set_status(to_qt(error_message(e)));
    return;
  }
  // Set before queueing because _queue_action asks offline() to choose its words and to decide
  // whether to push at once.
  set_connection(false);
  _queue_action(a, request_may_have_arrived(e));
}

// Applies an accepted action, whether answered directly (live) or delivered later by the replay.
// Prints, drawer and success messages belong to the live case, because a queued action had its
// paper and its notice when it was queued.
void RestaurantWindow::_action_landed(const OrderAction& a, const Json& reply, bool live) {
  std::int64_t no = int_member(reply, "order_no");
  if (no <= 0) no = a.order_no;
  // A replayed reply has already gone to replay->accepted() on the lane, so recording it here
  // would do that work twice.
  if (live) _store_write([a, reply](RestaurantStore& s) { record_landed(s, a, reply, false); });
  // Decided once, before the branches below change the order on screen.
  const bool shown = _on_screen(a);
  bool kept_changes = false;
  const std::string message = trimmed_member(reply, "message");
  if (live && a.kind == "kot") _print_online_kot(reply, a.payload, no);
  if (live && a.kind == "preprint")
    _start_bill_print(false, no, a.order, member_or(reply, "totals", totals_of(a.order)),
                      Json::object(), false, "");
  if (a.kind == "settle") {
    if (live)
      _journal_settled(a, no);
    else if (_journal)  // queued when paid, counted then
      _lane->post([journal = _journal, ref = a.local_ref, no] { journal->mark_pushed(ref, no); });
  }
  if (live && a.kind == "settle" && !a.print && payment_takes_cash(a.payment)) _open_drawer();
  if (live && a.kind == "settle" && a.print) {
    // The bill shows the server's figures: the received amount is replaced only when the reply has
    // one, while change and due become 0 when the reply leaves them out.
    Json payment = a.payment;
    if (reply.contains("received_amount")) payment["received_amount"] = reply["received_amount"];
    payment["change_amount"] = member_or(reply, "change_amount", 0);
    payment["due_amount"] = member_or(reply, "due_amount", 0);
    // The action's order was built before the answer, so the printed copy is given the number and
    // the settled status here.
    Json snapshot = a.order;
    snapshot["order_no"] = no;
    snapshot["status"] = "settled";
    _start_bill_print(true, no, snapshot, member_or(reply, "totals", totals_of(a.order)), payment,
                      false, "");
  }
  if (a.kind == "shift") {
    if (shown) {
      // The table named by the reply wins; an id of 0 or an empty name falls back to the target
      // chosen on this till.
      _order.table_id =
          int_member(reply, "table_id") > 0 ? int_member(reply, "table_id") : a.target_table;
      const std::string name = trimmed_member(reply, "table_name");
      _order.table_name = name.empty() ? a.target_name : name;
      if (_order.order_no <= 0) _order.order_no = no;
      focus_default_product_entry();
    }
    // Waits for the store so the reload sees the move. Both tables are refreshed, since one loses
    // the order and the other gains it.
    _after_store_writes([this, from = a.table_id, to = a.target_table] {
      reload_tables_from_store();
      _refresh_one_table_status(from);
      _refresh_one_table_status(to);
    });
  } else if (shown && !live) {
    // A queued action landed while the waiter has its order open: the order keeps what is
    // on screen and learns its number.
    if (_order.order_no <= 0 && no > 0 && a.kind != "settle" && a.kind != "cancel")
      _order.order_no = no;
  } else if (shown && live && _changed_since(a)) {
    // Tested before the plain reset, which would wipe items added while the request was on its
    // way.
    kept_changes = true;
    _keep_changes_made_since(a, no);
  } else if (shown) {
    // Read before the reset so the notice can be put back after it. The comparison is on the exact
    // text, so rewording the notice where it is set would stop that.
    const QString kept_status = status_text();
    reset_after_open_action(a.mode);
    if (a.kind == "kot" && kept_status == "No new KOT items to print") set_status(kept_status);
  }
  if (live) {
    if (a.kind == "save_open")
      show_toast(to_qt(order_words(a, no) + " saved successfully."), "success");
    if (a.kind == "settle")
      set_status(to_qt(message.empty() ? order_words(a, no) + " paid successfully." : message));
    if (a.kind == "cancel")
      set_status(
          to_qt(message.empty() ? order_words(a, no) + " cancelled successfully." : message));
    if (a.kind == "shift")
      set_status(to_qt(message.empty() ? order_words(a, no) + " shifted to " + a.target_name + "."
                                       : message));
  }
  // Comes after the success messages so that this status is the one left standing.
  if (kept_changes)
    set_status(to_qt(order_words(a, no) +
                     ": sent as it was; what was changed since stays on screen, not sent yet."));
  _after_store_writes([this] {
    _refresh_offline_sync_status();
    refresh_live_restaurant_state();
  });
}

// Keeps an action for later: ties it to a reference, stores it, prints the paper needed now, then
// starts a replay if the till is online. The action is taken by value because it is stamped here
// before being stored.
void RestaurantWindow::_queue_action(OrderAction a, bool check_first) {
  // Without a store the action is not kept, so nothing is printed or journalled and the order
  // stays on screen.
  if (!_store()) {
    set_status("Offline cache unavailable.");
    return;
  }
  // Asked before a new reference is assigned, while the action and the screen still carry what
  // they had in common.
  const bool shown = _on_screen(a);
  if (a.local_ref.empty()) {
    // An order known only by its number gets a reference to tie its queued actions
    // together; the screen's order takes it too when it is the same order.
    a.local_ref = new_local_ref();
    if (shown) _order.local_ref = a.local_ref;
  }
  // Stamped before the store write below, which captures its own copy of the action; a reference
  // set later would be missing from the queue.
  a.order["local_ref"] = a.local_ref;
  a.order["client_ref"] = a.local_ref;
  a.payload["local_ref"] = a.local_ref;
  a.payload["client_ref"] = a.local_ref;
  // Sets a bill paid here but not yet accepted by the server apart from the "settled" of a live
  // answer. The offline bill print uses this same order.
  if (a.kind == "settle") a.order["status"] = "settled_pending";
  // The action gets an id of its own, since one order can have several queued under the same
  // local_ref. Queueing, marking and recording share one lane task, so the replay cannot read the
  // queue between them.
  _store_write([a, check_first, id = new_local_ref()](RestaurantStore& store) {
    store.queue_restaurant_action(id, a.kind, a.mode, queued_payload(a));
    if (check_first)
      store.mark_restaurant_action(id, "check", "No answer after sending; asked about first.");
    record_queued(store, a);
  });
  // The paper the waiter needs now: the kitchen ticket and the slips, marked offline.
  if (a.kind == "kot") _print_offline_kot(a.local_ref, a.payload);
  if (a.kind == "preprint")
    _start_bill_print(false, a.order_no, a.payload, totals_of(a.payload), Json::object(), true,
                      a.local_ref);
  // Journalled with number 0 because the server has given none yet; when the action lands,
  // mark_pushed finds the entry by local_ref and adds the number. The reference must therefore be
  // set by now.
  if (a.kind == "settle") _journal_settled(a, 0);
  if (a.kind == "settle" && a.print)
    _start_bill_print(true, a.order_no, a.order, totals_of(a.order), a.payment, true, a.local_ref);
  else if (a.kind == "settle" && payment_takes_cash(a.payment))
    _open_drawer();
  if (!offline()) {
    // Online, but earlier work of this order still waits: this goes after it.
    if (!check_first)
      show_toast("Queued after this order's offline work; it syncs now.", "info", 3200);
    // A run going now read the queue before this action: another follows it.
    if (_pushing_restaurant) _push_again = true;
    // Deferred to the event loop so that this method finishes with the screen before the replay
    // starts.
    QTimer::singleShot(0, this, &RestaurantWindow::push_offline_actions);
  }
  if (check_first || offline()) {
    show_toast(queued_words(a, check_first), "warning", 3200);
    if (a.kind == "settle" || check_first) set_status(queued_words(a, check_first));
  }
  // A shifted order stays open and shows its new table at once, while the other kinds clear the
  // screen for the next order.
  if (shown && a.kind != "shift") reset_after_open_action(a.mode);
  if (shown && a.kind == "shift") {
    _order.table_id = a.target_table;
    _order.table_name = a.target_name;
  }
  _after_store_writes([this] {
    _refresh_offline_sync_status();
    refresh_live_restaurant_state();
  });
}

// ---- replay

void RestaurantWindow::push_offline_actions() {
  // Starts a replay that handles one action at a time: a step is read on the lane, delivered as a
  // task, applied to the screen, and then the next is read. A second call during a run returns
  // here.
  if (_pushing_restaurant || offline() || !_store()) return;
  if (!_replay) _replay = std::make_shared<OfflineReplay>(*_rstore);
  // Set before posting, so a call made while the lane is still busy cannot start a second run. It
  // is cleared when the steps run out or the server becomes unavailable.
  _pushing_restaurant = true;
  // The run reads and marks the queue on the store lane, after everything queued so far.
  _lane->post_then(
      this,
      [replay = _replay, store = _rstore]() -> std::optional<OfflineReplay::Step> {
        // No work becomes nullopt, which still goes through _push_next so that the running flag is
        // cleared.
        if (!replay->begin()) return std::nullopt;
        return replay->next();
      },
      [this](std::optional<OfflineReplay::Step> step) {
        if (!step) {
          _push_next(std::nullopt, false);
          return;
        }
        _push_next(step->order_action(), step->check);
      });
}

void RestaurantWindow::_push_next(std::optional<OrderAction> next, bool check) {
  if (!next) {
    _pushing_restaurant = false;
    _refresh_offline_sync_status();
    refresh_live_restaurant_state();
    // The request is cleared as it is read, so several actions queued during a run cause one
    // further run and not an endless chain.
    if (std::exchange(_push_again, false))
      QTimer::singleShot(0, this, &RestaurantWindow::push_offline_actions);
    return;
  }
  // Shared by the accepted and refused paths; an absent step ends the run.
  const auto step_on = [this](std::optional<OfflineReplay::Step> step) {
    if (step)
      _push_next(step->order_action(), step->check);
    else
      _push_next(std::nullopt, false);
  };
  std::shared_ptr<RestaurantApi> api = _api;
  const OrderAction action = std::move(*next);
  _tasks->submit(
      this, [api, action, check] { return deliver_order_action(*api, action, check); },
      [this, action, step_on](const Json& reply) {
        set_connection(true);
        _lane->post_then(
            this,
            [replay = _replay, store = _rstore, reply] {
              // Marking the action and choosing the next happen in one lane task, in this order,
              // so next() works from a queue that already knows the outcome.
              replay->accepted(reply);
              return replay->next();
            },
            [this, action, reply, step_on](std::optional<OfflineReplay::Step> step) {
              // The screen takes this answer before the next action is sent, so answers are
              // applied in queue order.
              _action_landed(action, reply, false);
              step_on(std::move(step));
            });
      },
      [this, step_on](std::exception_ptr e) {
        const std::string message = error_message(e);
        // The run stops here and the rest of the queue waits. The replay is told whether the
        // request may have arrived (unanswered) or did not (lost), as only the first leaves doubt
        // about what the server holds.
        if (server_unavailable(e)) {
          const bool arrived = request_may_have_arrived(e);
          _store_write([replay = _replay, arrived, message](RestaurantStore&) {
            if (arrived)
              replay->unanswered(message);
            else
              replay->lost(message);
          });
          _pushing_restaurant = false;
          set_connection(false);
          _after_store_writes([this] { _refresh_offline_sync_status(); });
          return;
        }
        _lane->post_then(
            this,
            [replay = _replay, store = _rstore, message] {
              // A refusal does not end the run: it is noted with the server's message and the
              // replay moves on to its next step.
              replay->refused(message);
              return replay->next();
            },
            [this, step_on](std::optional<OfflineReplay::Step> step) {
              _refresh_offline_sync_status();
              step_on(std::move(step));
            });
      });
}

}  // namespace kova::restaurant
