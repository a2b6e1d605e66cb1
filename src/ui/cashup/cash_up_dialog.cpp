/*
 * Builds the cash-up window and routes its keys. A shift line stands on top, then six task
 * buttons, a stack of five pages and a status line. Each task's button and function key run the
 * same show method, which fills its page and brings it to the front; the page's own Enter or
 * button then calls the method that acts on the journal. The widgets are made once in the
 * constructor, except the count rows, which are made anew on each visit. The status line is
 * shared, so the last message written is the one that stays.
 */
#include "ui/cashup/cash_up_dialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace kova {
namespace {

// The placeholder is only drawn, never returned: a field left alone gives empty text, not zero,
// and that is what the amount parser receives.
QLineEdit* money_edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit->setMinimumHeight(34);
  edit->setPlaceholderText("0.00");
  return edit;
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName("checkoutCaption");
  return label;
}

}  // namespace

// The journal is held by reference and must outlive the dialog; accounts, operator name and hooks
// are the dialog's own.
CashUpDialog::CashUpDialog(TillJournal& journal, TillAccounts accounts, std::string operator_name,
                           int width_chars, CashUpHooks hooks, QWidget* parent)
    : QDialog(parent),
      _journal(journal),
      _accounts(std::move(accounts)),
      _operator(std::move(operator_name)),
      _width(width_chars),
      _hooks(std::move(hooks)) {
  setWindowTitle("Cash-up");
  setObjectName("cashupDialog");
  resize(520, 560);
  // The widgets must exist before anything else here runs, since the shift line, the pages and the
  // status line are all written through pointers that _build sets.
  _build();
  _refresh_state();
  if (_journal.current_shift()) {
    show_x_report();
  } else {
    show_open();
  }
  // Comes after the first page is chosen, because showing the X report may itself write to the
  // status line, and this warning has to be the one left standing.
  if (!_journal.is_open()) {
    _say(to_qt("The till journal cannot be written (" + _journal.last_error() +
               "). Sales are not being counted for the cash-up."),
         true);
  }
}

void CashUpDialog::_build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(9);
  _state = new QLabel(this);
  _state->setObjectName("cashupShiftState");
  _state->setWordWrap(true);
  layout->addWidget(_state);

  auto* actions = new QGridLayout;
  actions->setVerticalSpacing(8);
  // One row per task, so that a button and its key cannot drift apart. The array is gone when
  // _build returns, but each connection keeps its own copy of run.
  struct Action {
    const char* name;
    const char* text;
    Qt::Key key;
    std::function<void()> run;
  };
  const Action list[] = {
      {"cashupOpen", "F2 Open", Qt::Key_F2, [this] { show_open(); }},
      {"cashupPaidIn", "F3 Paid in", Qt::Key_F3, [this] { show_move(true); }},
      {"cashupPaidOut", "F4 Paid out", Qt::Key_F4, [this] { show_move(false); }},
      {"cashupX", "F5 X report", Qt::Key_F5, [this] { show_x_report(); }},
      {"cashupClose", "F6 Count and close", Qt::Key_F6, [this] { show_count(); }},
      {"cashupPast", "F7 Past Z", Qt::Key_F7, [this] { show_past(); }},
  };
  int slot = 0;
  for (const Action& a : list) {
    auto* button = new QPushButton(a.text, this);
    button->setObjectName(a.name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field would
    // then also press one of them.
    button->setAutoDefault(false);
    // A click leaves the keyboard focus to the field that the show method picks.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, a.run);
    auto* key = new QShortcut(QKeySequence(a.key), this);
    connect(key, &QShortcut::activated, this, a.run);
    // Three buttons to a row: F6 has slot 4, so it lands in row 1, column 1.
    actions->addWidget(button, slot / 3, slot % 3);
    ++slot;
  }
  layout->addLayout(actions);

  _pages = new QStackedWidget(this);
  _pages->setObjectName("cashupPages");
  // The pages must be added in the order of the Page enum, because the show methods use its values
  // as stack indexes.
  _pages->addWidget(_build_open_page());
  _pages->addWidget(_build_move_page());
  _pages->addWidget(_build_report_page());
  _pages->addWidget(_build_count_page());
  _pages->addWidget(_build_past_page());
  layout->addWidget(_pages, 1);

  _status = new QLabel(this);
  _status->setObjectName("cashupStatus");
  _status->setWordWrap(true);
  layout->addWidget(_status);
}

QWidget* CashUpDialog::_build_open_page() {
  auto* page = new QWidget(this);
  auto* box = new QVBoxLayout(page);
  // Text and visibility are set by show_open on each visit.
  _no_shift = new QLabel(page);
  _no_shift->setObjectName("cashupNoShiftSales");
  _no_shift->setWordWrap(true);
  _no_shift->setStyleSheet("color: #b00; font-weight: 600;");
  box->addWidget(_no_shift);
  box->addWidget(caption("OPENING FLOAT (counted cash in the drawer)", page));
  _float = money_edit("cashupFloat", page);
  box->addWidget(_float);
  auto* open = new QPushButton("Open shift   Enter", page);
  open->setObjectName("primary");
  open->setAutoDefault(false);
  box->addWidget(open);
  box->addStretch(1);
  // Enter in the field and a click on the button share one handler, so the amount is checked in a
  // single place.
  connect(_float, &QLineEdit::returnPressed, this, &CashUpDialog::_open_shift);
  connect(open, &QPushButton::clicked, this, &CashUpDialog::_open_shift);
  return page;
}

QWidget* CashUpDialog::_build_move_page() {
  auto* page = new QWidget(this);
  auto* box = new QVBoxLayout(page);
  // The caption is a starting text; show_move rewrites it for the direction chosen.
  _move_title = caption("PAID IN", page);
  box->addWidget(_move_title);
  _move_amount = money_edit("cashupMoveAmount", page);
  box->addWidget(_move_amount);
  box->addWidget(caption("REASON", page));
  _move_reason = new QLineEdit(page);
  _move_reason->setObjectName("cashupMoveReason");
  _move_reason->setMaxLength(120);
  _move_reason->setMinimumHeight(34);
  box->addWidget(_move_reason);
  auto* record = new QPushButton("Record   Enter", page);
  record->setObjectName("primary");
  record->setAutoDefault(false);
  box->addWidget(record);
  box->addStretch(1);
  // Enter on the amount just moves on. The record is made from the reason field or the button, so
  // the operator passes the reason first.
  connect(_move_amount, &QLineEdit::returnPressed, this, [this] { _move_reason->setFocus(); });
  connect(_move_reason, &QLineEdit::returnPressed, this, &CashUpDialog::_record_move);
  connect(record, &QPushButton::clicked, this, &CashUpDialog::_record_move);
  return page;
}

QWidget* CashUpDialog::_build_report_page() {
  auto* page = new QWidget(this);
  auto* box = new QVBoxLayout(page);
  _report = new QPlainTextEdit(page);
  _report->setObjectName("cashupReport");
  _report->setReadOnly(true);
  // The printer's character grid, so the columns line up as on paper (the theme's style
  // sheet would otherwise give it the proportional font).
  QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  const QStringList known = QFontDatabase().families();
  // The first installed name in this order wins; with none of them installed, the system's fixed
  // font stays.
  for (const char* mono : {"Consolas", "DejaVu Sans Mono", "Liberation Mono", "Courier New"}) {
    if (known.contains(mono)) {
      family = mono;
      break;
    }
  }
  _report->setStyleSheet(QString("font-family: '%1';").arg(family));
  // A line wider than the view scrolls sideways; wrapping would break the columns.
  _report->setLineWrapMode(QPlainTextEdit::NoWrap);
  box->addWidget(_report, 1);
  _print = new QPushButton("Print   Ctrl+P", page);
  _print->setObjectName("cashupPrint");
  _print->setAutoDefault(false);
  box->addWidget(_print);
  connect(_print, &QPushButton::clicked, this, &CashUpDialog::_print_report);
  // _print_report checks for itself that the report page is in front, so the key needs no
  // switching on and off.
  auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), page);
  connect(key, &QShortcut::activated, this, &CashUpDialog::_print_report);
  return page;
}

QWidget* CashUpDialog::_build_count_page() {
  auto* page = new QWidget(this);
  auto* box = new QVBoxLayout(page);
  box->addWidget(caption("COUNT EVERY ACCOUNT", page));
  // Left empty here. show_count fills the grid with one row per account, as the accounts are known
  // only from the report.
  _count_box = new QWidget(page);
  _count_grid = new QGridLayout(_count_box);
  _count_grid->setContentsMargins(0, 0, 0, 0);
  box->addWidget(_count_box);
  _count_total = new QLabel(page);
  _count_total->setObjectName("cashupCountTotal");
  _count_total->setWordWrap(true);
  box->addWidget(_count_total);
  _confirm_close = new QPushButton("Close shift and print Z   Enter", page);
  _confirm_close->setObjectName("cashupConfirmClose");
  _confirm_close->setAutoDefault(
      false);  // never the dialog's default: Enter elsewhere must not close
  // A button that is not auto-default need not react to Enter when focused, so eventFilter
  // supplies that for this one button.
  _confirm_close->installEventFilter(this);
  box->addWidget(_confirm_close);
  box->addStretch(1);
  connect(_confirm_close, &QPushButton::clicked, this, &CashUpDialog::_close_shift);
  return page;
}

QWidget* CashUpDialog::_build_past_page() {
  auto* page = new QWidget(this);
  auto* box = new QVBoxLayout(page);
  box->addWidget(caption("CLOSED SHIFTS (Enter shows the Z report)", page));
  _past = new QListWidget(page);
  _past->setObjectName("cashupPastList");
  box->addWidget(_past, 1);
  // The activated item is not passed on; _reprint_selected reads the list's current row.
  connect(_past, &QListWidget::itemActivated, this, [this] { _reprint_selected(); });
  return page;
}

// Handles both the main Enter key and the one on the number pad. Returning true ends the key press
// here, so it closes the shift once and goes no further to the button or the dialog.
bool CashUpDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _confirm_close && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      _close_shift();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

QString CashUpDialog::status_text() const { return _status->text(); }

// Each call replaces the text and its colour together, so a red style never lingers on a later
// good message.
void CashUpDialog::_say(const QString& text, bool bad) {
  _status->setText(text);
  _status->setStyleSheet(bad ? "color: #b00; font-weight: 600;" : "color: #1a5f3f;");
}

}  // namespace kova
