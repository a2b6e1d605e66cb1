// The sale screen's part of the cash-up: the journal it records into and F10.
#include <QApplication>
#include <QTimer>

#include "core/json_members.h"
#include "core/serial_lane.h"
#include "core/till_journal.h"
#include "ui/cashup/open_cash_up.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_sessions.h"
#include "ui/sale/save_texts.h"

namespace kova {

void MainWindow::set_journal(TillJournal* journal) {
  _journal = journal;
  if (_journal && !_journal_lane) _journal_lane = std::make_unique<SerialLane>();
  if (!_journal || shift_open(_journal)) return;
  // Offered once the screen is up; a question already open (a draft to restore) goes first.
  QTimer::singleShot(0, this, [this] {
    if (shift_open(_journal)) return;
    if (QApplication::activeModalWidget()) {
      show_status("No shift is open on this till: F10 opens one with the counted float.", 15);
      return;
    }
    _ask("Open a shift",
         "No shift is open on this till. Open one now with the float counted into the drawer?",
         true, [this](bool yes) {
           if (yes)
             open_cash_up();
           else
             focus_scan();
         });
  });
}

void MainWindow::open_cash_up() {
  if (QApplication::activeModalWidget()) return;
  if (_journal_lane) _journal_lane->drain();  // the reports count every sale written so far
  CashUpPlace place;
  place.screen = this;
  place.journal = _journal;
  place.repo = &repo;
  place.tasks = &runner;
  place.operator_name = text_member(session, "username");
  place.save_in_flight = [this] { return _sessions->in_flight() > 0; };
  place.open_drawer = [this] { _pulse_drawer(); };
  place.say = [this](const QString& text) { show_status(text, 10); };
  open_cash_up_dialog(place);
}

}  // namespace kova
