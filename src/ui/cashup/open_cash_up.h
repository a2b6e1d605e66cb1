#pragma once
// Opens the cash-up of the till's journal over a screen: the till's payment accounts, its
// receipt printer (the bytes go out on the screen's task runner, so a slow printer never
// holds the screen) and its cash drawer. Both the sale and the restaurant screen use it.
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace kova {

class Repository;
class TaskRunner;
class TillJournal;

struct CashUpPlace {
  QWidget* screen = nullptr;  // the dialog's parent; answers come back to it
  TillJournal* journal = nullptr;
  Repository* repo = nullptr;
  TaskRunner* tasks = nullptr;
  std::string operator_name;
  std::function<bool()> save_in_flight;  // a sale is being saved right now
  std::function<void()> open_drawer;
  std::function<void(const QString&)> say;  // a line for the screen's status
};

// Opens the dialog (not blocking); without a journal the screen is told why there is none.
void open_cash_up_dialog(const CashUpPlace& place);

// The question at sign-in: whether a shift is open on this till. False without a journal.
bool shift_open(const TillJournal* journal);

}  // namespace kova
