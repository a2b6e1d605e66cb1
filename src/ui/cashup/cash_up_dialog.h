#pragma once
// The cash-up dialog: open the till's shift with a counted float, pay cash in or out with
// a reason, see the X report, count every account and close with a Z report (the
// difference shown before the close), and print a past Z again. Keyboard first: F2 to F7
// pick the task, Enter moves on. Everything it records goes through the till journal;
// printing and the cash drawer are its caller's, handed in as callbacks.
#include <QDialog>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/cashup_report.h"
#include "core/till_journal.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QGridLayout;

namespace kova {

struct CashUpHooks {
  // Sends ESC/POS bytes to the receipt printer; may throw (the message is shown).
  std::function<void(const std::string& bytes)> print;
  std::function<void()> open_drawer;
  // Whether a sale is being saved right now (the shift cannot close then).
  std::function<bool()> save_in_flight;
};

class CashUpDialog : public QDialog {
  Q_OBJECT
 public:
  enum Page { OPEN, MOVE, REPORT, COUNT, PAST };

  // `width_chars`: the receipt width (PrintSettings::receipt_chars).
  CashUpDialog(TillJournal& journal, TillAccounts accounts, std::string operator_name,
               int width_chars, CashUpHooks hooks, QWidget* parent = nullptr);

  void show_open();
  void show_move(bool paid_in);
  void show_x_report();
  void show_count();
  void show_past();

  QString status_text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _build();
  QWidget* _build_open_page();
  QWidget* _build_move_page();
  QWidget* _build_report_page();
  QWidget* _build_count_page();
  QWidget* _build_past_page();
  void _refresh_state();
  void _say(const QString& text, bool bad);
  void _open_shift();
  void _record_move();
  void _show_report(const CashupReport& report);
  void _print_report();
  void _update_differences();
  void _close_shift();
  void _reprint_selected();
  void _open_drawer();

  TillJournal& _journal;
  TillAccounts _accounts;
  std::string _operator;
  int _width;
  CashUpHooks _hooks;
  bool _paid_in = true;
  std::optional<CashupReport> _shown;     // the report on the report page
  std::optional<CashupReport> _counting;  // the X report the count is checked against

  QLabel* _state = nullptr;
  QLabel* _status = nullptr;
  QStackedWidget* _pages = nullptr;
  QLineEdit* _float = nullptr;
  QLabel* _no_shift = nullptr;  // sales made with no shift open since the last Z
  QLabel* _move_title = nullptr;
  QLineEdit* _move_amount = nullptr;
  QLineEdit* _move_reason = nullptr;
  QPlainTextEdit* _report = nullptr;
  QPushButton* _print = nullptr;
  QGridLayout* _count_grid = nullptr;
  QWidget* _count_box = nullptr;
  std::map<std::int64_t, QLineEdit*> _counts;
  std::map<std::int64_t, QLabel*> _differences;
  QLabel* _count_total = nullptr;
  QPushButton* _confirm_close = nullptr;
  QListWidget* _past = nullptr;
};

}  // namespace kova
