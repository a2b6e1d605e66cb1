// The restaurant screen's part of the cash-up: paid orders into the till's journal, F10.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "core/journal_sale.h"
#include "core/repository.h"
#include "core/serial_lane.h"
#include "core/till_journal.h"
#include "restaurant/order_action.h"
#include "restaurant/restaurant_window.h"
#include "rules/num.h"
#include "ui/cashup/open_cash_up.h"
#include "ui/qt_text.h"

namespace kova::restaurant {

// Connects this screen to the till's cash-up journal: offers a shift when none is open, opens the
// cash-up dialog and records paid orders. The offer waits for the event loop and checks again
// then, because a shift may have been opened or another modal dialog may be up by that time. With
// no journal set, no shift is offered and paid orders are not recorded.
void RestaurantWindow::set_journal(TillJournal* journal) {
  _journal = journal;
  if (!_journal || shift_open(_journal)) return;
  QTimer::singleShot(0, this, [this] {
    if (shift_open(_journal) || QApplication::activeModalWidget()) return;
    if (_prompts.confirm && _prompts.confirm("Open a shift",
                                             "No shift is open on this till. Open one now with the "
                                             "float counted into the drawer?"))
      open_cash_up();
  });
}

void RestaurantWindow::open_cash_up() {
  if (QApplication::activeModalWidget()) return;
  _lane->drain();  // the reports count every paid order written so far
  CashUpPlace place;
  place.screen = this;
  place.journal = _journal;
  place.repo = &_repository;
  place.tasks = _tasks.get();
  const Json name = _session.is_object() ? _session.value("username", Json()) : Json();
  place.operator_name = name.is_string() ? name.get<std::string>() : std::string();
  place.save_in_flight = [this] { return _saving_order; };  // an order action is out
  place.open_drawer = [this] { _open_drawer(); };
  place.say = [this](const QString& text) { set_status(text); };
  open_cash_up_dialog(place);
}

void RestaurantWindow::_journal_settled(const OrderAction& a, std::int64_t order_no) {
  if (!_journal) return;
  const Json totals = a.payload.is_object() ? a.payload.value("totals", Json()) : Json();
  const double net = _num(totals.is_object() ? totals.value("grand_total", Json()) : Json());
  const std::int64_t number = order_no > 0 ? order_no : a.order_no;
  // A queued payment is known by its order reference until the server numbers it.
  const std::string key = a.local_ref.empty() ? "order:" + std::to_string(number) : a.local_ref;
  const std::string slip =
      order_no > 0 ? std::string()
                   : (number > 0 ? "Order " + std::to_string(number) : "Order " + key.substr(0, 8));
  // Written on the store lane like the order itself (the journal syncs every write).
  TillJournal* journal = _journal;
  _lane->post_then(
      this,
      [journal, sale = journal_sale_from_settlement(a.payload, net, key, order_no,
                                                    _repository.cash_bank_id(), slip)]()
          -> std::string { return journal->record_sale(sale) ? "" : journal->last_error(); },
      [this](const std::string& error) {
        if (!error.empty())
          set_status(
              to_qt("The order is paid, but the till's cash-up journal could not record it (" +
                    error + ")."));
      });
}

}  // namespace kova::restaurant
