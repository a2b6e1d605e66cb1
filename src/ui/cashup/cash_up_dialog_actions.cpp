// What the cash-up dialog's tasks do: each checks the operator's input, asks the till
// journal and shows the outcome in the status line.
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <exception>

#include "core/money_count.h"
#include "printing/cashup_escpos.h"
#include "printing/cashup_lines.h"
#include "rules/number_format.h"
#include "ui/cashup/cash_up_dialog.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

// Amounts stay whole cents in all sums and comparisons here and are converted just for display.
std::string _money(std::int64_t cents) { return format_amount(from_cents(cents)); }

}  // namespace

// Nothing refreshes this line by itself: whatever opens or closes a shift has to call it
// afterwards.
void CashUpDialog::_refresh_state() {
  const auto shift = _journal.current_shift();
  if (!shift) {
    _state->setText("No shift is open on this till.");
    return;
  }
  _state->setText(to_qt("Shift #" + std::to_string(shift->id) + " open since " +
                        cashup_time(shift->opened_at) + " (" + shift->opened_by + "), float " +
                        _money(shift->opening_float)));
}

// Callers record first and open the drawer second, so a failure here is only reported and undoes
// nothing. Without a hook the call does nothing.
void CashUpDialog::_open_drawer() {
  if (!_hooks.open_drawer) return;
  try {
    _hooks.open_drawer();
  } catch (const std::exception& e) {
    _say(to_qt(std::string("The cash drawer did not open: ") + e.what()), true);
  }
}

void CashUpDialog::show_open() {
  // Sales outside a shift are looked up only while none is open; otherwise an empty value stands
  // in.
  const NoShiftSales loose =
      _journal.current_shift() ? NoShiftSales{} : _journal.sales_without_shift(_accounts);
  _no_shift->setVisible(loose.any());
  if (loose.any()) {
    _no_shift->setText(to_qt(cashup_no_shift_text(loose) +
                             " since the last Z. Count whether their cash is in the drawer; the "
                             "next shift's reports name them but leave them out of its figures."));
  }
  // Changing the page can move the focus by itself, so the field takes it afterwards.
  _pages->setCurrentIndex(OPEN);
  _float->clear();
  _float->setFocus();
}

void CashUpDialog::_open_shift() {
  const MoneyCount count = parse_money_count(to_std(_float->text()), "Opening float");
  // Tests whether an amount was parsed, not whether it is above zero: a float of 0 cents, if the
  // parser yields one, goes on to the journal.
  if (!count.cents) {
    _say(to_qt(count.refusal), true);
    _float->selectAll();
    return;
  }
  const ShiftResult r = _journal.open_shift(_operator, *count.cents);
  _say(to_qt(r.message), !r.ok);
  if (!r.ok) return;
  _refresh_state();
  show_x_report();
  // Said again because show_x_report may have put its own message in the status line.
  _say(to_qt(r.message), false);
}

// The direction is remembered in _paid_in, and _record_move reads it for both the field's name and
// the journal call. Clearing the fields keeps a half-typed paid-in amount from being recorded as
// paid out.
void CashUpDialog::show_move(bool paid_in) {
  _paid_in = paid_in;
  _move_title->setText(paid_in ? "PAID IN (cash into the drawer)" : "PAID OUT (cash taken out)");
  _move_amount->clear();
  _move_reason->clear();
  _pages->setCurrentIndex(MOVE);
  _move_amount->setFocus();
}

void CashUpDialog::_record_move() {
  const MoneyCount count =
      parse_money_count(to_std(_move_amount->text()), _paid_in ? "Paid in" : "Paid out");
  if (!count.cents) {
    _say(to_qt(count.refusal), true);
    _move_amount->setFocus();
    _move_amount->selectAll();
    return;
  }
  // An empty reason is not stopped here; the journal's answer decides, and when it refuses, both
  // fields keep their text for correction.
  const std::string reason = to_std(_move_reason->text().trimmed());
  const ShiftResult r = _paid_in ? _journal.paid_in(*count.cents, reason, _operator)
                                 : _journal.paid_out(*count.cents, reason, _operator);
  _say(to_qt(r.message), !r.ok);
  if (!r.ok) return;
  // The drawer opens only once the move is in the journal. Emptying the fields after that means
  // another Enter cannot record the same move again.
  _open_drawer();
  _move_amount->clear();
  _move_reason->clear();
  _move_amount->setFocus();
}

void CashUpDialog::_show_report(const CashupReport& report) {
  // The report itself is kept, not just its text, because printing lays it out afresh at the
  // receipt's width while the screen uses 48 columns.
  _shown = report;
  QString text;
  for (const std::string& line : cashup_text_lines(report, 48)) text += to_qt(line) + "\n";
  _report->setPlainText(text);
  _pages->setCurrentIndex(REPORT);
  _print->setFocus();
}

// When the journal gives no report, the page in front stays and only the reason is shown.
void CashUpDialog::show_x_report() {
  std::string why;
  const auto report = _journal.x_report(_accounts, _operator, &why);
  if (!report) {
    _say(to_qt(why), true);
    return;
  }
  _show_report(*report);
  if (!report->complete()) _say("This report is incomplete: see the warning at its top.", true);
}

void CashUpDialog::_print_report() {
  // _shown outlives a change of page, so the page is checked too: Ctrl+P must not print a report
  // that is no longer in view.
  if (!_shown || _pages->currentIndex() != REPORT) return;
  if (!_hooks.print) {
    _say("No receipt printer is set up.", true);
    return;
  }
  try {
    _hooks.print(build_cashup_escpos(*_shown, _width));
    _say(_shown->closing ? "Z report printed." : "X report printed.", false);
  } catch (const std::exception& e) {
    _say(to_qt(std::string("The report did not print: ") + e.what()), true);
  }
}

void CashUpDialog::show_count() {
  std::string why;
  // The expected amounts are fixed here and every count is compared with this one report until the
  // page is opened again. If it fails, _counting is empty, and the two methods that use it return
  // at once.
  _counting = _journal.x_report(_accounts, _operator, &why);
  if (!_counting) {
    _say(to_qt(why), true);
    return;
  }
  // takeAt hands over the layout item but not the widget inside it, so both are deleted.
  while (QLayoutItem* item = _count_grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The maps point at the widgets just deleted and must be emptied before new rows go in.
  _counts.clear();
  _differences.clear();
  int row = 0;
  QLineEdit* previous = nullptr;
  for (const CashupAccount& a : _counting->accounts) {
    auto* name = new QLabel(to_qt(a.name), _count_box);
    auto* expected = new QLabel(to_qt("expected " + _money(a.expected)), _count_box);
    expected->setObjectName("cashupExpected_" + QString::number(a.account_id));
    auto* count = new QLineEdit(_count_box);
    count->setObjectName("cashupCount_" + QString::number(a.account_id));
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setMinimumHeight(34);
    auto* diff = new QLabel(_count_box);
    diff->setObjectName("cashupDiff_" + QString::number(a.account_id));
    diff->setMinimumWidth(120);
    diff->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _count_grid->addWidget(name, row, 0);
    _count_grid->addWidget(expected, row, 1);
    _count_grid->addWidget(count, row, 2);
    _count_grid->addWidget(diff, row, 3);
    connect(count, &QLineEdit::textChanged, this, [this] { _update_differences(); });
    // Enter walks down the rows: each field, once a next one exists, passes the focus to it, and
    // the last one leads to the close button.
    if (previous)
      connect(previous, &QLineEdit::returnPressed, count, [count] { count->setFocus(); });
    previous = count;
    _counts[a.account_id] = count;
    _differences[a.account_id] = diff;
    ++row;
  }
  if (previous)
    // After this Enter has been handled, so that it only reaches the close button and
    // the operator sees the differences before the next Enter closes the shift.
    connect(previous, &QLineEdit::returnPressed, this,
            [this] { QTimer::singleShot(0, this, [this] { _confirm_close->setFocus(); }); });
  // Sets the total line for the fresh, blank rows before anything is typed.
  _update_differences();
  _pages->setCurrentIndex(COUNT);
  if (!_counts.empty()) _counts.begin()->second->setFocus();
  if (_counting->cash()) _open_drawer();
  if (_counting->unsent > 0) {
    _say(to_qt(std::to_string(_counting->unsent) + " offline sale(s) not yet sent: the Z report "
                                                   "will say so."),
         true);
  }
}

// Runs over all rows at each keystroke in any of them. It relies on show_count having made a field
// and a label for every account in _counting, since a missing key would give a null pointer.
void CashUpDialog::_update_differences() {
  if (!_counting) return;
  int counted = 0;
  std::int64_t total = 0;
  for (const CashupAccount& a : _counting->accounts) {
    QLabel* diff = _differences[a.account_id];
    const std::string text = to_std(_counts[a.account_id]->text());
    // Blank means not counted yet: no difference is shown and the row stays out of the total, so
    // it is not taken for a count of zero.
    if (text.find_first_not_of(" \t") == std::string::npos) {
      diff->setText("");
      continue;
    }
    const MoneyCount c = parse_money_count(text, "Counted " + a.name);
    if (!c.cents) {
      diff->setText("not an amount");
      diff->setStyleSheet("color: #b00;");
      continue;
    }
    // Positive means too much money. Against 12000 cents expected, a count of 11850 gives -150 and
    // the row reads as short.
    const std::int64_t d = *c.cents - a.expected;
    ++counted;
    // Signed, so rows offset each other: 200 over in one and 150 short in another leave 50 in all.
    total += d;
    diff->setText(to_qt((d > 0 ? "over " : d < 0 ? "short " : "") + _money(d)));
    diff->setStyleSheet(d == 0 ? "color: #1a5f3f;" : "color: #b00; font-weight: 600;");
  }
  // The total appears only when every account has a valid count; until then the line tells how
  // many do.
  _count_total->setText(
      counted == static_cast<int>(_counting->accounts.size())
          ? to_qt("Difference in all: " + _money(total) + ". Enter closes the shift.")
          : to_qt("Counted " + std::to_string(counted) + " of " +
                  std::to_string(_counting->accounts.size()) + " account(s)."));
}

void CashUpDialog::_close_shift() {
  // _counting is emptied after a successful close, so a further Enter cannot close again on the
  // same count.
  if (!_counting || _pages->currentIndex() != COUNT) return;
  std::map<std::int64_t, std::int64_t> counted;
  // Every field is parsed again, blank ones included, before the journal is asked. The first one
  // refused gets the focus and nothing has been recorded.
  for (const CashupAccount& a : _counting->accounts) {
    QLineEdit* field = _counts[a.account_id];
    const MoneyCount c = parse_money_count(to_std(field->text()), "Counted " + a.name);
    if (!c.cents) {
      _say(to_qt(c.refusal), true);
      field->setFocus();
      field->selectAll();
      return;
    }
    counted[a.account_id] = *c.cents;
  }
  // Asked at the last moment, just before the close; without a hook no save is assumed to be
  // running.
  const bool busy = _hooks.save_in_flight && _hooks.save_in_flight();
  const CloseResult r = _journal.close_shift(_accounts, counted, _operator, busy);
  // On refusal the page and the typed counts stay, so the operator can try again.
  if (!r.ok || !r.report) {
    _say(to_qt(r.message), true);
    return;
  }
  _counting.reset();
  _refresh_state();
  _show_report(*r.report);
  _say(to_qt(r.message), !r.report->complete());
  // Checked here so that a till without a printer keeps the message about the close, not one about
  // the missing printer.
  if (_hooks.print) _print_report();
}

void CashUpDialog::show_past() {
  _past->clear();
  for (const ZSummary& z : _journal.z_reports()) {
    auto* item = new QListWidgetItem(
        to_qt("Shift #" + std::to_string(z.shift_id) + "   " + cashup_time(z.opened_at) + " - " +
              cashup_time(z.closed_at) + "   closed by " + z.closed_by),
        _past);
    // The shift id travels with the item, so the Z report is found by id and never from the
    // displayed text.
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(z.shift_id));
  }
  _pages->setCurrentIndex(PAST);
  if (_past->count() == 0) {
    _say("No shift has been closed on this till yet.", false);
    return;
  }
  // A row is selected from the start, so Enter works without an arrow key first.
  _past->setCurrentRow(0);
  _past->setFocus();
}

// Only shows the report; printing it is a separate step on the report page. An empty list has no
// current item and is ignored.
void CashUpDialog::_reprint_selected() {
  QListWidgetItem* item = _past->currentItem();
  if (!item) return;
  const auto report = _journal.z_report(item->data(Qt::UserRole).toLongLong());
  if (!report) {
    _say("That Z report cannot be read from the till journal.", true);
    return;
  }
  _show_report(*report);
}

}  // namespace kova
