/*
 * Asks for discount and cash received before a cash sale is saved, and shows the payable amount
 * and the change as they are typed. Each edit ends in _compute(), which rebuilds _figures from the
 * boxes and sets the labels and the Save button from it. The percent and amount boxes fill each
 * other under the _linking flag. Enter, caught by the event filter, walks down the boxes and
 * finally calls try_accept(), as the Save button does. The caller reads the result from _figures
 * through the accessors.
 */
#include "ui/sale/checkout_dialog.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "rules/number_format.h"
#include "ui/number_locale.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

QDoubleSpinBox* money_field(double maximum, QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName("checkoutSpin");
  box->setDecimals(2);
  box->setRange(0, maximum);
  box->setGroupSeparatorShown(true);
  use_till_numbers(box);
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  box->setButtonSymbols(QAbstractSpinBox::NoButtons);
  box->setMinimumHeight(34);
  // With tracking on, valueChanged comes with each keystroke and not just when the box is left, so
  // payable and change follow the typing.
  box->setKeyboardTracking(true);
  return box;
}

QLabel* field_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName("checkoutFieldLabel");
  return label;
}

}  // namespace

// A negative sub total is raised to 0, because it becomes the upper limit of the discount amount
// box and the divisor for the opening percent.
CheckoutDialog::CheckoutDialog(double sub_total, double transport, double other, double tax_percent,
                               double discount_amount, double received_amount, QWidget* parent)
    : QDialog(parent),
      _sub_total(std::max(sub_total, 0.0)),
      _transport(transport),
      _other(other),
      _tax(tax_percent) {
  setWindowTitle("Complete invoice");
  setObjectName("checkoutDialog");
  setFixedWidth(430);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(9);

  auto* caption = new QLabel("AMOUNT PAYABLE", this);
  caption->setObjectName("checkoutCaption");
  caption->setAlignment(Qt::AlignCenter);
  _payable = new QLabel("0", this);
  _payable->setObjectName("checkoutAmount");
  _payable->setAlignment(Qt::AlignCenter);
  layout->addWidget(caption);
  layout->addWidget(_payable);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  _percent = money_field(100, this);
  _percent->setObjectName("checkoutSpin");
  _percent->setProperty("field", "discountPercent");
  // The sub total as maximum keeps the discount from exceeding the goods: on a sub total of 800, a
  // setValue(900) ends at 800.
  _amount = money_field(_sub_total, this);
  _amount->setProperty("field", "discountAmount");
  _received = money_field(999999999, this);
  _received->setProperty("field", "received");
  grid->addWidget(field_label("Discount %", this), 0, 0);
  grid->addWidget(_percent, 0, 1);
  grid->addWidget(field_label("Discount amount", this), 1, 0);
  grid->addWidget(_amount, 1, 1);
  grid->addWidget(field_label("Received amount", this), 2, 0);
  grid->addWidget(_received, 2, 1);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  auto* change_row = new QHBoxLayout;
  auto* change_caption = new QLabel("RETURN", this);
  change_caption->setObjectName("checkoutCaption");
  _change = new QLabel("0.00", this);
  _change->setObjectName("checkoutChange");
  _change->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  change_row->addWidget(change_caption);
  change_row->addStretch(1);
  change_row->addWidget(_change);
  layout->addLayout(change_row);

  _status = new QLabel(this);
  _status->setObjectName("checkoutStatus");
  _status->setAlignment(Qt::AlignCenter);
  layout->addWidget(_status);

  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton("Cancel", this);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
  // one of them. Here Enter belongs to the event filter.
  cancel->setAutoDefault(false);
  _save = new QPushButton("Save invoice   Enter", this);
  _save->setObjectName("primary");
  _save->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(_save);
  layout->addLayout(buttons);

  // Opening values are set before the fields are linked.
  if (_sub_total > 0) _percent->setValue(std::min(discount_amount / _sub_total * 100.0, 100.0));
  // Both boxes take their value directly. A discount of 100 on 300 shows as 33.33 percent; had the
  // link been active, the amount would be worked out again from that rounded percent and need not
  // come back as 100.
  _amount->setValue(std::min(_sub_total, std::max(discount_amount, 0.0)));
  _received->setValue(std::max(received_amount, 0.0));

  connect(_percent, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &CheckoutDialog::_on_percent);
  connect(_amount, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &CheckoutDialog::_on_amount);
  connect(_received, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          [this](double) { _compute(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_save, &QPushButton::clicked, this, &CheckoutDialog::try_accept);
  for (QDoubleSpinBox* box : {_percent, _amount, _received}) box->installEventFilter(this);

  _compute();
  // Deferred to the event loop, so the cash box takes the focus after construction has finished.
  QTimer::singleShot(0, this, [this] { _focus_field(2); });
}

// setValue() emits valueChanged before it returns, which enters _on_amount() while _linking is set
// and leaves at once. Without the flag the percent being typed would be overwritten by its own
// rounded echo. For 10 percent of 2500 the amount box gets 250 and the figures are computed once,
// after both boxes agree.
void CheckoutDialog::_on_percent(double percent) {
  if (_linking) return;
  _linking = true;
  _amount->setValue(discount_amount_for(percent, _sub_total));
  _linking = false;
  _compute();
}

void CheckoutDialog::_on_amount(double amount) {
  if (_linking) return;
  _linking = true;
  _percent->setValue(discount_percent_for(amount, _sub_total));
  _linking = false;
  _compute();
}

// The bill is worked out from the discount amount; the percent is then copied from its box, so
// discount_percent() returns what the cashier saw. Payable shows no decimals because the bill is a
// whole number, while change keeps two.
void CheckoutDialog::_compute() {
  _figures =
      checkout_figures(_sub_total, _transport, _other, _tax, _amount->value(), _received->value());
  _figures.discount_percent = _percent->value();
  _payable->setText(to_qt(format_grouped(static_cast<double>(_figures.bill_amount), 0)));
  _change->setText(to_qt(format_grouped(_figures.change_amount, 2)));
  _status->setText(to_qt(_figures.status));
  _save->setEnabled(_figures.ready);
}

// Out-of-range indexes stop at the ends: Up on the first box asks for -1 and gets 0, Down on the
// last asks for 3 and gets 2. The selection lets the next digit replace the old figure.
void CheckoutDialog::_focus_field(int index) {
  QDoubleSpinBox* fields[] = {_percent, _amount, _received};
  QDoubleSpinBox* box = fields[std::clamp(index, 0, 2)];
  box->setFocus(Qt::OtherFocusReason);
  box->selectAll();
}

void CheckoutDialog::try_accept() {
  _compute();
  // Enter in the cash box comes here even while Save is disabled, so readiness is tested again.
  // The message stays until the next _compute() replaces it.
  if (!_figures.ready) {
    _status->setText(to_qt("Received amount must be at least " +
                           format_grouped(static_cast<double>(_figures.bill_amount), 2)));
    _focus_field(2);
    return;
  }
  accept();
}

bool CheckoutDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int index = watched == _percent    ? 0
                    : watched == _amount   ? 1
                    : watched == _received ? 2
                                           : -1;
  if (index < 0) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (index == 2) {
      try_accept();
    } else {
      _focus_field(index + 1);
    }
    // Returning true consumes the key, so neither the spin box nor the dialog acts on Enter as
    // well.
    return true;
  }
  // A spin box would step its value on these keys; here they move between the boxes and leave the
  // money unchanged.
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    _focus_field(index + (key == Qt::Key_Up ? -1 : 1));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kova
