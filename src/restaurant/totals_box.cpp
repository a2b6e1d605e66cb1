/*
 * Lays out the totals card as a five-row grid and carries text between its boxes and an
 * Adjustments struct. Changes in the editable boxes and the tax mode go out as the class's own
 * signals unless _writing is set. show_boxes holds that flag while it writes, so a caller can
 * recalculate on a signal and write the results back without starting a loop. No totals are
 * computed here: read_boxes hands over raw text, and the subtotal and tax amount arrive as
 * finished numbers.
 */
#include "restaurant/totals_box.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "restaurant/ui_metrics.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

QLabel* row_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName("restaurantAdjustmentLabel");
  return label;
}

}  // namespace

QLineEdit* TotalsBox::_box(const QString& placeholder) {
  auto* edit = new QLineEdit(this);
  edit->setPlaceholderText(placeholder);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return edit;
}

TotalsBox::TotalsBox(QWidget* parent) : QFrame(parent) {
  setObjectName("restaurantTotals");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(7, 7, 7, 7);
  grid->setHorizontalSpacing(7);

  auto* sub_title = new QLabel("SUBTOTAL", this);
  sub_title->setObjectName("restaurantSubtotalTitle");
  _subtotal = new QLabel("0.00", this);
  _subtotal->setObjectName("restaurantSubtotalValue");
  _subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(sub_title, 0, 0);
  grid->addWidget(_subtotal, 0, 1, 1, 2);

  _disc_pct = _box("%");
  _disc_amt = _box("Amount");
  // The starting texts are set before the signals are connected further down, so construction
  // reports no edits.
  _disc_amt->setText("0");
  _disc_pct->setText("0");
  grid->addWidget(row_label("DISC", this), 1, 0);
  grid->addWidget(_disc_pct, 1, 1);
  grid->addWidget(_disc_amt, 1, 2);

  _service_label = row_label("SERVICE", this);
  _svc_pct = _box("%");
  _svc_amt = _box("Amount");
  _svc_amt->setText("0");
  grid->addWidget(_service_label, 2, 0);
  grid->addWidget(_svc_pct, 2, 1);
  grid->addWidget(_svc_amt, 2, 2);

  // The tax row reads like the others: its mode names the row, then percent and amount.
  _tax_mode = new QComboBox(this);
  _tax_mode->setObjectName("restaurantTaxMode");
  _tax_mode->setToolTip("Tax mode");
  // The second argument is the key that show_boxes looks up and read_boxes returns, so it must
  // match the tax_mode texts in Adjustments. Adding the first item also selects it, so a new box
  // reads as "cash".
  _tax_mode->addItem("Cash Tax", "cash");
  _tax_mode->addItem("Digital Tax", "digital");
  _tax_mode->addItem("Custom Tax", "custom");
  _tax_mode->addItem("No Tax", "no_tax");
  _tax_pct = _box("%");
  _tax_amt = _box("Amount");
  _tax_amt->setObjectName("restaurantTaxAmount");
  _tax_amt->setReadOnly(true);
  // Keeps Tab from stopping at a box that takes no typing.
  _tax_amt->setFocusPolicy(Qt::NoFocus);
  _tax_amt->setText("0");
  grid->addWidget(_tax_mode, 3, 0);
  grid->addWidget(_tax_pct, 3, 1);
  grid->addWidget(_tax_amt, 3, 2);

  _charges_label = row_label("CHARGES", this);
  _charges = _box("");
  _charges->setText("0");
  // The label may read "DELIVERY CHARGES": it takes the first two columns.
  grid->addWidget(_charges_label, 4, 0, 1, 2);
  grid->addWidget(_charges, 4, 2);
  // The charges row stays hidden until show_mode names a mode other than dining.
  _charges_label->hide();
  _charges->hide();
  // A percent is a few characters; an amount must show whole on a narrow screen.
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 3);

  // The C locale fixes the dot as decimal separator whatever the system uses. Validators act on
  // typing, not on setText, so texts written by show_boxes are not checked. The amount and charges
  // boxes have no validator, so read_boxes can return any text for them.
  for (QLineEdit* pct : {_disc_pct, _svc_pct, _tax_pct}) {
    auto* v = new QDoubleValidator(0, 100, 2, pct);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale::c());
    pct->setValidator(v);
  }
  // textChanged fires for setText as well as for typing, hence the _writing test. The lambda keeps
  // kind and source as bare pointers, so they must live as long as the box, as string literals do.
  auto edited = [this](QLineEdit* box, const char* kind, const char* source) {
    connect(box, &QLineEdit::textChanged, this, [this, kind, source] {
      if (!_writing) emit adjustment_edited(kind, source);
    });
  };
  edited(_disc_pct, "discount", "percent");
  edited(_disc_amt, "discount", "amount");
  edited(_svc_pct, "service", "percent");
  edited(_svc_amt, "service", "amount");
  connect(_charges, &QLineEdit::textChanged, this, [this] {
    if (!_writing) emit charges_edited();
  });
  connect(_tax_pct, &QLineEdit::textChanged, this, [this] {
    if (!_writing) emit tax_percent_edited();
  });
  connect(_tax_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    if (!_writing) emit tax_mode_changed();
  });
}

void TotalsBox::show_boxes(const Adjustments& b) {
  // The handlers run inside setText and setCurrentIndex, so the flag must cover every write below
  // and drop only after the last.
  _writing = true;
  auto put = [](QLineEdit* e, const std::string& text) {
    const QString q = to_qt(text);
    // Equal text is left alone because setText moves the cursor to the end, which would disturb an
    // operator typing in that box.
    if (e->text() != q) e->setText(q);
  };
  put(_disc_pct, b.discount_percent);
  put(_disc_amt, b.discount_amount);
  put(_svc_pct, b.service_percent);
  put(_svc_amt, b.service_amount);
  put(_tax_pct, b.tax_percent);
  put(_charges, b.charges);
  // findData gives -1 for an unknown mode, and the current choice then stays.
  const int index = _tax_mode->findData(to_qt(b.tax_mode));
  if (index >= 0 && index != _tax_mode->currentIndex()) _tax_mode->setCurrentIndex(index);
  _writing = false;
}

void TotalsBox::show_subtotal(double subtotal) {
  _subtotal->setText(to_qt(format_grouped(subtotal, 2)));
}

// Needs no _writing guard, since this class connects nothing to the tax amount box.
void TotalsBox::show_tax_amount(double amount) {
  _tax_amt->setText(to_qt(format_adjustment(amount)));
}

void TotalsBox::read_boxes(Adjustments& b) const {
  b.discount_percent = to_std(_disc_pct->text());
  b.discount_amount = to_std(_disc_amt->text());
  b.service_percent = to_std(_svc_pct->text());
  b.service_amount = to_std(_svc_amt->text());
  b.tax_percent = to_std(_tax_pct->text());
  b.charges = to_std(_charges->text());
  b.tax_mode = to_std(_tax_mode->currentData().toString());
}

// A mode that is neither "dining" nor "delivery" shows both rows, with the service boxes
// read-only. Hiding a row does not clear it: read_boxes still returns the text of hidden boxes.
void TotalsBox::show_mode(const std::string& mode) {
  const bool dining = mode == "dining";
  _charges_label->setVisible(!dining);
  _charges->setVisible(!dining);
  _charges_label->setText(mode == "delivery" ? "DELIVERY CHARGES" : "CHARGES");
  _svc_pct->setReadOnly(!dining);
  _svc_amt->setReadOnly(!dining);
  const bool service_shown = mode != "delivery";
  _service_label->setVisible(service_shown);
  _svc_pct->setVisible(service_shown);
  _svc_amt->setVisible(service_shown);
}

void TotalsBox::set_tax_editable(bool editable) { _tax_pct->setReadOnly(!editable); }

void TotalsBox::apply_metrics(const UiMetrics& m) {
  for (QWidget* w : std::initializer_list<QWidget*>{_disc_pct, _disc_amt, _svc_pct, _svc_amt,
                                                    _tax_pct, _tax_amt, _charges, _tax_mode})
    w->setFixedHeight(m.px(28));
  // The cast relies on the constructor installing a QGridLayout; another layout type there would
  // break it.
  static_cast<QGridLayout*>(layout())->setVerticalSpacing(m.px(3));
}

}  // namespace kova::restaurant
