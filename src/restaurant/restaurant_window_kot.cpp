// The restaurant screen's kitchen ticket, pre-bill and settlement actions, and the
// printing of their slips (kitchen tickets kept in the store and sent again when a
// printer that was off comes back).
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/cache.h"
#include "core/clock.h"
#include "core/json_members.h"
#include "core/order_keys.h"
#include "core/repository.h"
#include "core/settings.h"
#include "printing/cash_drawer.h"
#include "printing/restaurant_slips.h"
#include "restaurant/kept_tickets.h"
#include "restaurant/kitchen_printers.h"
#include "restaurant/kot_planner.h"
#include "restaurant/restaurant_replay.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"
#include "restaurant/settlement.h"
#include "rules/num.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

// What sending one slip came to, told back to the screen by the worker that sent it.
struct SlipOutcome {
  // Stays false unless the send returned without throwing, so a failed send needs no extra step to
  // be told apart from a good one.
  bool printed = false;
  // Empty after a successful send; filled from the caught exception otherwise, and both the toasts
  // and the store's job record take their reason from here.
  std::string error;
};

// Runs one print call and turns any exception into an outcome. The workers below depend on this:
// they must carry on after a failed print to record it in the store, which a thrown exception
// would skip.
template <typename Send>
SlipOutcome send_slip(Send&& send) {
  SlipOutcome out;
  try {
    send();
    out.printed = true;
  } catch (...) {
    out.error = error_message(std::current_exception());
  }
  return out;
}

}  // namespace

// An order that has a server number or already holds a reference is left alone, so calling this
// before each action is harmless. The run_ methods call it before they build the payload and the
// order context, so that both are made from an order that can be identified even without a number.
void RestaurantWindow::_ensure_local_ref() {
  // Every new order carries its own reference from the first send, so a send whose
  // reply was lost and is replayed later reaches the same server order.
  if (_order.order_no <= 0 && _order.local_ref.empty()) _order.local_ref = new_local_ref();
}

// Tells whether the till's store already holds this order as finished, and says so in the status
// line, so a caller that gets true just returns. With no store, no identity or no stored copy it
// answers false and the action goes ahead.
bool RestaurantWindow::_order_closed_here() {
  RestaurantStore* store = _store();
  if (!store || (_order.order_no <= 0 && _order.local_ref.empty())) return false;
  std::optional<Json> snap;
  if (!_order.local_ref.empty()) snap = store->restaurant_order_by_local_ref(_order.local_ref);
  // The copy found by number replaces the one found by reference when the latter is absent or
  // still "pending". For example, reference copy "pending" and number copy "settled" gives
  // "settled", and the action is refused; a reference copy already at "settled_pending" is kept,
  // whatever the number copy says.
  if (_order.order_no > 0) {
    auto by_no = store->restaurant_order_by_no(_order.order_no);
    if (by_no && (!snap || text_member(*snap, "status") == "pending")) snap = by_no;
  }
  const std::string status = snap ? text_member(*snap, "status") : "";
  // A missing copy has the empty status and so counts as open. "settled_pending" is refused like
  // "settled", which keeps a bill from being settled a second time under either status.
  if (status != "settled" && status != "settled_pending" && status != "cancelled") return false;
  const std::string who =
      _order.order_no > 0 ? "Order #" + std::to_string(_order.order_no) : "This order";
  set_status(
      to_qt(who + (status == "cancelled" ? " is already cancelled." : " is already settled.")));
  return true;
}

// Being online is not enough to send directly: while earlier actions of the same order still wait,
// a new one has to join them, or it would reach the server ahead of the work it builds on.
bool RestaurantWindow::_must_queue(const OrderAction& action) const {
  if (offline()) return true;
  RestaurantStore* store = _store();
  return store && order_has_waiting_actions(*store, action.local_ref);
}

// ---- KOT

void RestaurantWindow::run_kot_order() {
  // The checks run from cheap to costly and stop at the first refusal; the store is read only when
  // no save is running and the screen's order is valid. The pre-bill and the settlement start with
  // the same three checks.
  if (_saving_order || !validate_open_order() || _order_closed_here()) return;
  _ensure_local_ref();
  const Json payload = build_order_payload("kot");
  // The payload is compared with what was already sent to the kitchen before anything is sent or
  // queued, so pressing the button twice without new items ends here with a message.
  if (kot_delta_items(payload).empty()) {
    set_status("No new KOT items to print");
    return;
  }
  send_or_queue(make_order_action("kot", order_context(), payload));
}

// Prints the tickets for an order the server has accepted. Two conditions must both hold: the
// server pushed at least one item, and the till's own payload still has items it has not printed.
// One slip is sent for each ticket the planner returns.
void RestaurantWindow::_print_online_kot(const Json& reply, const Json& payload, std::int64_t no) {
  if (int_member(reply, "pushed_count") <= 0) {
    set_status("No new KOT items to print");
    return;
  }
  // Only what the kitchen has not had from this till: a line the server counts as new
  // but this till already printed (an offline ticket) is not printed a second time.
  if (kot_delta_items(payload).empty()) {
    set_status("No new KOT items to print");
    return;
  }
  const Json paper = Settings::load().get("paper_width", 80);
  for (const KotTicket& t : online_kot_tickets(reply, payload)) {
    const std::string text =
        build_kot_text(no, payload, t.items, t.category_name, false, "", paper);
    // The finished text is stored with the job, so a later resend prints the same ticket without
    // rebuilding it from an order that may have changed since. A ticket without a category is
    // stored with a null id, not 0.
    const Json job = {{"order_no", no},
                      {"batch_no", member_or(reply, "kot_batch_no", Json())},
                      {"category_id", t.category_id > 0 ? Json(t.category_id) : Json()},
                      {"category_name", t.category_name},
                      {"print_text", text}};
    // The job is filed under the server's order number here, while the offline path files it under
    // the local reference, the one name the order has at that point.
    _send_kitchen_ticket(text, server_order_key(no), no, t.category_id, t.category_name, job);
  }
}

// Prints tickets with no server reply to go by: the split into categories is worked out here from
// the till's own setting and cached category list. Without a cache the list is empty, and without
// the setting the split is off.
void RestaurantWindow::_print_offline_kot(const std::string& local_ref, const Json& payload) {
  const auto tickets = offline_kot_tickets(
      payload, _repository.flag("show_kot_category_wise", false),
      _repository.cache() ? _repository.cache()->categories() : std::vector<Json>{});
  if (tickets.empty()) {
    set_status("No new KOT items to print");
    return;
  }
  const Json paper = Settings::load().get("paper_width", 80);
  for (const KotTicket& t : tickets) {
    // Order number 0 stands for "none yet"; the offline flag and the local reference are passed so
    // that the slip can be told apart without a number.
    const std::string text =
        build_kot_text(0, payload, t.items, t.category_name, true, local_ref, paper);
    const Json job = {{"local_id", local_ref},
                      {"category_id", t.category_id},
                      {"category_name", t.category_name},
                      {"print_text", text}};
    _send_kitchen_ticket(text, local_order_key(local_ref), 0, t.category_id, t.category_name, job);
  }
}

void RestaurantWindow::_send_kitchen_ticket(const std::string& text, const std::string& source_ref,
                                            std::int64_t order_no, std::int64_t category_id,
                                            const std::string& category_name,
                                            const Json& job_payload) {
  // The printer is chosen by category before the worker starts, from the settings as they are now.
  // The worker gets copies of all it needs and does not touch the screen's members.
  const PrinterTarget printer = kitchen_printer(Settings::load().as_dict(), category_id);
  // The worker holds its own share of the store, so the store stays alive until the print has been
  // recorded even if the window lets go of it first. A null store means the ticket is printed but
  // not kept.
  std::shared_ptr<RestaurantStore> store = _store() ? _rstore : nullptr;
  _tasks->submit(
      this,
      [store, text, printer, source_ref, order_no, category_id, category_name, job_payload] {
        // Written down before it goes out and marked once the printer has it, on this
        // worker: the screen never waits for the store's disk.
        std::int64_t job = 0;
        // Without a store the id stays 0, and the check for a positive id below then skips the
        // recording while the print itself still goes out.
        if (store)
          job = store->add_restaurant_print_job(source_ref, order_no, "kot", job_payload,
                                                category_id, category_name);
        const SlipOutcome out =
            send_slip([&] { print_kot_text(text, printer.type, printer.address); });
        // A failed ticket is given a time for its next try instead of being dropped: the current
        // time plus the first backoff step, 0 being the count of earlier tries. retry_kept_prints
        // picks it up once that time has passed.
        if (store && job > 0) {
          if (out.printed)
            store->mark_restaurant_print_job(job, "sent");
          else
            store->defer_print_job(job, Clock::current().unix_seconds() + kept_ticket_backoff(0),
                                   out.error);
        }
        return out;
      },
      [this](const SlipOutcome& out) {
        if (out.printed)
          show_toast("KOT printed successfully.", "success");
        else
          show_toast(to_qt("KOT print failed: " + out.error), "danger", 6000);
      });
}

// Makes one pass over the failed kitchen tickets and starts a resend for those that are due. It
// waits for no printer, so a pass can begin while tickets of the last one are still out; the list
// of ids on their way keeps those from being started twice.
void RestaurantWindow::retry_kept_prints() {
  RestaurantStore* store = _store();
  if (!store) return;
  const Json settings = Settings::load().as_dict();
  const double now = Clock::current().unix_seconds();
  for (const PrintJob& job : store->print_jobs("failed", "kot")) {
    // A ticket is due from the very second it was put off to: with next_try_at 1000 it is skipped
    // at 999 and tried at 1000.
    if (job.next_try_at > now) continue;  // backing off
    if (std::find(_kept_prints_out.begin(), _kept_prints_out.end(), job.id) !=
        _kept_prints_out.end())
      continue;
    _resend_kept(job.id, false);
  }
}

// A resend by hand ignores the backoff time, which is checked in retry_kept_prints alone, and asks
// for a message if the try fails.
void RestaurantWindow::resend_kept_ticket(std::int64_t id) { _resend_kept(id, true); }

// Shared by the timed retry and the waiter's click; asked tells them apart. The job is looked up
// afresh by id, since the caller's copy may be out of date: the ticket could have been printed
// since the list was shown.
void RestaurantWindow::_resend_kept(std::int64_t id, bool asked) {
  RestaurantStore* store = _store();
  if (!store) return;
  std::optional<PrintJob> found;
  // "sending" is searched too, because the worker sets that status before it prints; a try that
  // was cut short can leave a ticket there, and it can still be sent by hand.
  for (const char* status : {"failed", "sending"})
    for (const PrintJob& job : store->print_jobs(status, "kot"))
      if (job.id == id) found = job;
  if (!found) {
    emit kept_ticket_tried(id, true, QString());  // no longer kept: it reached its printer
    return;
  }
  // Already on its way (the timer's try, or an earlier click): one copy only. A waiter who
  // asks meanwhile is told how that try ends.
  if (std::find(_kept_prints_out.begin(), _kept_prints_out.end(), id) != _kept_prints_out.end()) {
    // The click is noted and answered by the try already under way. Clicking three times adds the
    // id three times, which does no harm as all its copies are removed together when that try
    // ends.
    if (asked) _kept_prints_asked.push_back(id);
    return;
  }
  const PrintJob job = *found;
  const std::string original = text_member(job.payload, "print_text");
  if (original.empty()) return;
  // A ticket an earlier attempt may have got out (partly or whole) comes out marked, so
  // the kitchen never takes it for a second order.
  const std::string text =
      kept_ticket_may_have_printed(job.error) ? mark_reprint(original) : original;
  // Added on the screen's side before the worker is started, so a second call arriving at once
  // already finds the id and sends no second copy.
  _kept_prints_out.push_back(id);
  const PrinterTarget printer = kitchen_printer(Settings::load().as_dict(), job.category_id);
  const std::string name = trim(job.category_name);
  std::shared_ptr<RestaurantStore> shared = _rstore;
  _tasks->submit(
      this,
      [shared, job, text, printer] {
        // The previous error is passed along with the new status, because the choice to mark a
        // ticket as a reprint is made from the job's error text.
        shared->mark_restaurant_print_job(job.id, "sending", job.error);
        const SlipOutcome out =
            send_slip([&] { print_kot_text(text, printer.type, printer.address); });
        // The next wait is worked out from the number of tries the job had when it was looked up,
        // where the first failure used 0.
        if (out.printed)
          shared->mark_restaurant_print_job(job.id, "sent");
        else
          shared->defer_print_job(
              job.id, Clock::current().unix_seconds() + kept_ticket_backoff(job.attempts),
              out.error);
        return out;
      },
      [this, id, name, asked](const SlipOutcome& out) {
        // The id is released first, so that whoever hears the signal below can ask for another try
        // straight away.
        _kept_prints_out.erase(std::remove(_kept_prints_out.begin(), _kept_prints_out.end(), id),
                               _kept_prints_out.end());
        const auto was_asked = std::find(_kept_prints_asked.begin(), _kept_prints_asked.end(), id);
        // Worked out before the erase that follows, which would leave was_asked pointing at an
        // element that is gone. A timed try thus still reports its failure if the waiter asked for
        // the ticket while it was out.
        const bool tell = asked || was_asked != _kept_prints_asked.end();
        _kept_prints_asked.erase(
            std::remove(_kept_prints_asked.begin(), _kept_prints_asked.end(), id),
            _kept_prints_asked.end());
        const std::string which = "Kept KOT" + (name.empty() ? std::string() : " (" + name + ")");
        if (out.printed)
          show_toast(to_qt(which + " sent to the kitchen printer."), "success", 4000);
        else if (tell)  // the timer's tries stay quiet while the printer is off
          show_toast(to_qt(which + " not printed: " + out.error), "danger", 6000);
        // Sent after quiet tries as well, so an open offline bills window follows the timer's
        // attempts even when no toast is shown.
        emit kept_ticket_tried(id, out.printed, to_qt(out.error));
      });
}

// ---- pre-bill and final receipt

void RestaurantWindow::run_preprint_order() {
  // Unlike the kitchen ticket there is no check for new items, so a pre-bill can be asked for
  // again on an unchanged order.
  if (_saving_order || !validate_open_order() || _order_closed_here()) return;
  _ensure_local_ref();
  Json payload = build_order_payload("preprint");
  payload["print"] = {{"size", "80"}};
  send_or_queue(make_order_action("preprint", order_context(), payload));
}

// Builds the slip's whole text before the worker starts, so the print shows the bill as it was at
// the call, whatever happens on the screen meanwhile. The pre-bill and the final receipt share
// this path and differ in their text, job type, stored payment and drawer.
void RestaurantWindow::_start_bill_print(bool final_receipt, std::int64_t order_no,
                                         const Json& payload, const Json& totals,
                                         const Json& payment, bool offline_slip,
                                         const std::string& local_ref) {
  const Json settings = Settings::load().as_dict();
  const PrinterTarget printer = receipt_printer(settings);
  const Json paper = member_or(settings, "paper_width", 80);
  const Json shop = _repository.shop();
  const std::string text =
      final_receipt
          ? build_final_receipt_text(order_no, payload, totals, payment, shop, offline_slip,
                                     local_ref, paper)
          : build_preprint_text(order_no, payload, totals, shop, offline_slip, local_ref, paper);
  // An offline slip is filed under its local reference; if that is empty, or the slip is not
  // offline, the server number is used.
  const std::string source =
      offline_slip && !local_ref.empty() ? local_order_key(local_ref) : server_order_key(order_no);
  Json job = {{"payload", payload},
              {"totals", totals},
              {"offline", offline_slip},
              {"local_ref", local_ref},
              {"print_text", text}};
  if (final_receipt) job["payment"] = payment;
  const std::string job_type = final_receipt ? "final" : "preprint";
  const QString done = final_receipt ? "Final receipt printed" : "Pre-print printed";
  const std::string failed = final_receipt ? "Final receipt failed: " : "Pre-print failed: ";
  // A bill paid in cash opens the drawer as its receipt comes out.
  const bool drawer = final_receipt && payment_takes_cash(payment);
  std::shared_ptr<RestaurantStore> store = _store() ? _rstore : nullptr;
  _tasks->submit(
      this,
      [store, text, printer, drawer, source, order_no, job_type, job] {
        std::int64_t id = 0;
        if (store) id = store->add_restaurant_print_job(source, order_no, job_type, job);
        const SlipOutcome out =
            send_slip([&] { send_slip_text(text, printer.type, printer.address, drawer); });
        // A failed bill is recorded but given no time for another try, and retry_kept_prints asks
        // the store for "kot" jobs, so bills are not reprinted on their own.
        if (store && id > 0)
          store->mark_restaurant_print_job(id, out.printed ? "sent" : "failed", out.error);
        return out;
      },
      [this, done, failed](const SlipOutcome& out) {
        set_status(out.printed ? done : to_qt(failed + out.error));
      });
}

// ---- settlement

void RestaurantWindow::_open_drawer() {
  // The drawer is opened through the receipt printer. Success is silent; an exception from the
  // worker comes back through the last callback and is shown in the status line.
  const PrinterTarget printer = receipt_printer(Settings::load().as_dict());
  _tasks->submit(
      this,
      [printer] {
        open_cash_drawer(printer.type, printer.address);
        return true;
      },
      [](bool) {},
      [this](std::exception_ptr e) { set_status(to_qt("Cash drawer: " + error_message(e))); });
}

// Gathers what is on screen into one input, lets plan_settlement accept or refuse it, asks the
// waiter, and then hands over a single settle action. Nothing is sent or queued before the
// question is answered.
void RestaurantWindow::run_paid_order() {
  if (_saving_order || !validate_open_order() || _order_closed_here()) return;
  _ensure_local_ref();
  SettlementInput in;
  in.mode = _order.mode;
  in.payload = build_order_payload("settle");
  // With no bank selected the data is invalid and converts to 0, and the name is left empty to
  // match.
  in.bank_id = _bank_combo->currentData().toLongLong();
  in.bank_name = _bank_combo->currentIndex() >= 0 ? to_std(_bank_combo->currentText()) : "";
  double received = 0;
  // Thousands separators are taken out first, so "1,250.50" is read as 1250.50. Text that cannot
  // be parsed counts as 0, and it is left to the plan to accept or refuse that amount.
  if (!parse_decimal(to_std(_payment_amount->text().trimmed().remove(',')), received)) received = 0;
  in.received = received;
  in.cash_bank_id = _repository.cash_bank_id();
  const SettlementPlan plan = plan_settlement(in);
  if (!plan.refusal.empty()) {
    set_status(to_qt(plan.refusal));
    // The plan names the field to correct; the amount is also selected so that typing replaces it.
    if (plan.focus == "amount") {
      _payment_amount->setFocus();
      _payment_amount->selectAll();
    } else if (plan.focus == "bank") {
      _bank_combo->setFocus();
    }
    return;
  }
  // The bill the waiter confirms is the one shown in the question, whatever the screen
  // shows by the time the answer is given.
  OrderAction action = make_order_action("settle", order_context(), plan.payload);
  // 1 settles without a receipt, 2 settles and prints, and any other answer leaves the order open.
  // With no prompt installed the answer is 0, so a bill is not settled unconfirmed.
  const int choice = _prompts.confirm_payment
                         ? _prompts.confirm_payment(
                               member_or(plan.payload, "totals", Json::object()), plan.payment)
                         : 0;
  if (choice != 1 && choice != 2) return;
  action.payment = plan.payment;
  action.print = choice == 2;
  send_or_queue(std::move(action));
}

}  // namespace kova::restaurant
