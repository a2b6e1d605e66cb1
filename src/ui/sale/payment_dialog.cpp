/*
 * Lets the user spread an invoice total over accounts, with one table row per entry holding a
 * combo box and a spin box. While the dialog is open those cell widgets are the working copy:
 * collected() reads them back through collect_entries, and both the balance line and
 * settle_in_full work from that list. Edits inside a row reach _update_summary through the
 * widgets' change signals, while adding or removing a row calls it directly. Apply stores the
 * collected entries in _result before accepting, so bank_rows() is empty until then.
 */
#include "ui/sale/payment_dialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/number_locale.h"
#include "ui/qt_text.h"

namespace kova {

PaymentDialog::PaymentDialog(std::vector<Account> banks, double grand_total,
                             const std::vector<PaymentEntry>& bank_rows, QWidget* parent)
    : QDialog(parent), _banks(std::move(banks)), _grand_total(grand_total) {
  setWindowTitle("Split payment");
  setObjectName("paymentDialog");
  resize(560, 420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(10);

  auto* header = new QLabel(to_qt("Invoice total: " + format_grouped(grand_total, 0)), this);
  header->setObjectName("paymentTotal");
  header->setStyleSheet("font-size: 15px; font-weight: 600;");
  layout->addWidget(header);

  _table = new QTableWidget(0, 2, this);
  _table->setObjectName("paymentTable");
  _table->setHorizontalHeaderLabels({"Account", "Amount"});
  _table->verticalHeader()->setVisible(false);
  _table->verticalHeader()->setDefaultSectionSize(40);
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  _table->setSelectionMode(QAbstractItemView::SingleSelection);
  _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  _table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  _table->setColumnWidth(1, 170);
  layout->addWidget(_table, 1);

  auto* row_buttons = new QHBoxLayout;
  auto* add = new QPushButton("Add account", this);
  auto* remove = new QPushButton("Remove", this);
  // Push buttons in a QDialog are auto-default, so a focused one would take the Enter key.
  // Switching that off on the other buttons leaves Enter to Apply.
  add->setAutoDefault(false);
  remove->setAutoDefault(false);
  row_buttons->addWidget(add);
  row_buttons->addWidget(remove);
  row_buttons->addStretch(1);
  layout->addLayout(row_buttons);

  _summary = new QLabel(this);
  _summary->setObjectName("paymentSummary");
  layout->addWidget(_summary);

  auto* buttons = new QHBoxLayout;
  auto* settle = new QPushButton("Settle in full", this);
  settle->setToolTip("Put the remaining balance on the first account.");
  settle->setAutoDefault(false);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setAutoDefault(false);
  auto* apply = new QPushButton("Apply", this);
  apply->setObjectName("primary");
  apply->setDefault(true);
  buttons->addWidget(settle);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(apply);
  layout->addLayout(buttons);

  connect(add, &QPushButton::clicked, this, [this] { add_row(); });
  connect(remove, &QPushButton::clicked, this, &PaymentDialog::remove_current_row);
  connect(settle, &QPushButton::clicked, this, &PaymentDialog::settle_in_full);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply, &QPushButton::clicked, this, [this] {
    // The result is stored first because accept() emits the dialog's signals, and a handler may
    // read bank_rows() at once.
    _result = collected();
    accept();
  });

  // With no entries to show, one blank row is offered. Left untouched it has account 0 and amount
  // 0, and collect_entries drops it.
  if (bank_rows.empty()) add_row();
  for (const PaymentEntry& e : bank_rows) add_row(e.bank_id, e.amount);
  _update_summary();
}

void PaymentDialog::add_row(long long bank_id, double amount) {
  const int row = _table->rowCount();
  _table->insertRow(row);
  auto* account = new QComboBox(_table);
  account->setObjectName("compactCombo");
  // The dash stands for "no account" and carries id 0, stored as a 64-bit integer like the bank
  // ids so that findData and toLongLong treat every item alike.
  account->addItem(QString::fromUtf8("\xE2\x80\x94"), 0LL);
  for (const Account& bank : _banks)
    account->addItem(to_qt(bank.name), static_cast<qlonglong>(bank.id));
  // findData gives -1 for an id that none of the banks has, and the row then falls back to the
  // dash.
  const int at = account->findData(static_cast<qlonglong>(bank_id));
  account->setCurrentIndex(at < 0 ? 0 : at);
  auto* value = new QDoubleSpinBox(_table);
  value->setObjectName("compactSpin");
  value->setDecimals(2);
  // Decimals and range must be set before the value: a new spin box stops at 99.99, so an amount
  // of 1500 would be cut down to that.
  value->setRange(0, 999999999);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setGroupSeparatorShown(true);
  use_till_numbers(value);
  value->setButtonSymbols(QAbstractSpinBox::NoButtons);
  value->setValue(amount);
  _table->setCellWidget(row, 0, account);
  _table->setCellWidget(row, 1, value);
  // Connected only after the starting values are in, so filling the row does not fire these
  // handlers. The single call at the end updates the balance once both widgets sit in their cells.
  connect(value, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          [this](double) { _update_summary(); });
  connect(account, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int) { _update_summary(); });
  _update_summary();
}

void PaymentDialog::remove_current_row() {
  const int row = _table->currentRow();
  // currentRow() is -1 when no cell is current. Removing a row also destroys its cell widgets, and
  // their connections go with them.
  if (row < 0) return;
  _table->removeRow(row);
  _update_summary();
}

std::vector<PaymentEntry> PaymentDialog::collected() const {
  std::vector<PaymentEntry> rows;
  for (int r = 0; r < _table->rowCount(); ++r) {
    auto* account = qobject_cast<QComboBox*>(_table->cellWidget(r, 0));
    auto* value = qobject_cast<QDoubleSpinBox*>(_table->cellWidget(r, 1));
    if (!account || !value) continue;
    rows.push_back({account->currentData().toLongLong(), value->value()});
  }
  return collect_entries(rows);
}

void PaymentDialog::settle_in_full() {
  const double remaining = settle_remaining(_grand_total, collected());
  // Nothing is changed when the entries already meet or exceed the total, so this never lowers the
  // first row.
  if (!(remaining > 0)) return;
  // All rows may have been removed, and the balance needs a first row to land on.
  if (_table->rowCount() == 0) add_row();
  auto* first = qobject_cast<QDoubleSpinBox*>(_table->cellWidget(0, 1));
  // The remainder is added to what the row already holds. With a total of 1000 and rows of 600 and
  // 150, 250 remains and the first row becomes 850. setValue emits valueChanged, which refreshes
  // the summary.
  if (first) first->setValue(round_to(first->value() + remaining, 2));
}

void PaymentDialog::_update_summary() {
  if (!_summary) return;
  const SplitSummary s = split_summary(_grand_total, collected());
  _summary->setText(to_qt(s.text));
  _summary->setStyleSheet(
      QString("font-size: 15px; font-weight: 600; color: %1;").arg(s.covered ? "#1a5f3f" : "#b00"));
  _summary->setProperty("covered", s.covered);
}

}  // namespace kova
