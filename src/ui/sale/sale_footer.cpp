/*
 * Builds the two-line footer card and adapts it to the width at hand. The constructor creates the
 * widgets and passes those of the first line through _add_field, which wraps each with its caption
 * in a small box layout and remembers that layout. resizeEvent later turns the remembered layouts
 * between side by side and stacked, and minimumSizeHint lets the window get narrow enough for
 * that. The window reads and fills the public widgets directly.
 */
#include "ui/sale/sale_footer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/number_locale.h"
#include "ui/qt_text.h"
#include "ui/theme.h"

namespace kova {

namespace {

// The object name is what style sheet selectors match, so it decides how the caption looks.
QLabel* caption(const QString& text, QWidget* parent, const char* name = "compactLabel") {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// The range starts at 0, so a negative amount cannot be entered. The maximum is a parameter
// because the tax box holds a percentage.
QDoubleSpinBox* money(QWidget* parent, double maximum = 99999999) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName("compactSpin");
  box->setDecimals(2);
  box->setRange(0, maximum);
  box->setGroupSeparatorShown(true);
  use_till_numbers(box);
  box->setButtonSymbols(QAbstractSpinBox::NoButtons);
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  box->setMinimumWidth(66);
  box->setMaximumWidth(92);
  box->setFixedHeight(28);
  // Wide enough for the figure it holds (2,400,000.00), never cut short.
  QObject::connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), box, [box](double) {
    // The 18 px leave room around the text. Text 40 px wide needs 58, so the box keeps 66 to 92;
    // text 100 px wide fixes it at 118; anything needing over 150 stops there. The maximum is
    // derived from the new minimum, so it cannot fall below it.
    const int needed = box->fontMetrics().horizontalAdvance(box->text()) + 18;
    box->setMinimumWidth(std::clamp(needed, 66, 150));
    box->setMaximumWidth(std::max(92, box->minimumWidth()));
  });
  return box;
}

QPushButton* button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName("tiny");
  b->setAutoDefault(false);
  // A click leaves the keyboard focus where it was, so the operator can go on typing.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

SaleFooter::SaleFooter(QWidget* parent) : QFrame(parent) {
  setObjectName("footerCompact");
  auto* lines = new QVBoxLayout(this);
  lines->setContentsMargins(8, 6, 8, 6);
  lines->setSpacing(6);

  auto* one = new QHBoxLayout;
  one->setSpacing(5);
  // The widgets of this line must all exist before the first _add_field call, which compares its
  // field with the balance and total pointers to choose the stretch.
  discount = money(this);
  transport = money(this);
  other = money(this);
  tax = money(this, 100);
  bank = new QComboBox(this);
  bank->setObjectName("compactCombo");
  bank->setMinimumWidth(92);
  bank->setMaximumWidth(138);
  received = money(this);
  balance = new QLabel("0", this);
  balance->setObjectName("footerDue");
  balance->setMinimumWidth(62);
  sub_total = new QLabel("0.00", this);
  sub_total->setObjectName("subTotalCompact");
  sub_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grand_total = new QLabel("0", this);
  grand_total->setObjectName("grandTotal");
  grand_total->setMinimumWidth(104);
  grand_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _add_field(one, "Disc", discount);
  _add_field(one, "Transport", transport);
  _add_field(one, "Other", other);
  _add_field(one, "Tax %", tax);
  _add_field(one, "Account", bank);
  _add_field(one, "Received", received);
  _add_field(one, "Balance", balance);
  // The stretch pushes the two totals to the right edge.
  one->addStretch(1);
  _add_field(one, "Sub", sub_total);
  _add_field(one, "Grand", grand_total, "grandCaption");
  lines->addLayout(one);

  auto* two = new QHBoxLayout;
  two->setSpacing(5);
  remarks = new QLineEdit(this);
  remarks->setObjectName("compactInput");
  remarks->setMinimumWidth(80);
  remarks->setPlaceholderText(QString::fromUtf8("Payment remarks\xE2\x80\xA6"));
  split = button("Split", this);
  split->setToolTip("Split payment across accounts (F8)");
  print = new QCheckBox("Print", this);
  print->setFocusPolicy(Qt::NoFocus);
  count = new QLabel("0 items", this);
  count->setObjectName("footerCount");
  last_invoice = new QLabel(this);
  last_invoice->setObjectName("lastInvoice");
  // The text arrives as HTML from SaleController::last_invoice_html, so the format is set rather
  // than left to detection.
  last_invoice->setTextFormat(Qt::RichText);
  last_invoice->setWordWrap(true);
  last_invoice->setToolTip("Last saved invoice");
  last_invoice->setStyleSheet(
      "QLabel#lastInvoice { font-size: 13px; padding: 3px 10px; background: #fff8e1; "
      "color: #333; border: 1px solid #f0b429; border-radius: 8px; }");
  // Hidden at first, since there is no saved invoice to show yet.
  last_invoice->setVisible(false);
  new_invoice = button("New", this);
  park = button("Park", this);
  parked = button("Parked", this);
  open = button("Open", this);
  save = new QPushButton("Save   Ctrl+S", this);
  save->setObjectName("save");
  save->setAutoDefault(false);
  save->setFocusPolicy(Qt::NoFocus);
  save->setMinimumWidth(132);
  save->setMaximumWidth(175);
  save->setFixedHeight(32);
  // Spare width is shared between the remarks and the last invoice at one to two; the other
  // widgets get no stretch.
  two->addWidget(remarks, 1);
  two->addWidget(split);
  two->addWidget(print);
  two->addWidget(count);
  two->addWidget(last_invoice, 2);
  two->addWidget(new_invoice);
  two->addWidget(park);
  two->addWidget(parked);
  two->addWidget(open);
  two->addWidget(save);
  lines->addLayout(two);
}

// The field is reparented into a holder frame, so it moves together with its caption. The public
// pointer to it stays valid.
void SaleFooter::_add_field(QBoxLayout* line, const QString& text, QWidget* field,
                            const char* caption_name) {
  auto* holder = new QFrame(this);
  holder->setObjectName("fieldHolder");
  auto* box = new QBoxLayout(QBoxLayout::LeftToRight, holder);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(4);
  box->addWidget(caption(text, holder, caption_name));
  field->setParent(holder);
  box->addWidget(field);
  // The three read-only figures take no share of spare width; the input boxes do.
  line->addWidget(holder, field == balance || field == sub_total || field == grand_total ? 0 : 1);
  _fields.push_back(box);
}

// The side-by-side layout may ask for more than 760 px, and that would stop the window from ever
// reaching the width at which the captions stack. A hint of 1100 becomes 760, while 700 stays 700.
QSize SaleFooter::minimumSizeHint() const {
  QSize hint = QFrame::minimumSizeHint();
  hint.setWidth(std::min(hint.width(), NARROWEST_PX));
  return hint;
}

void SaleFooter::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // At 1179 px the captions stack; at 1180 px they sit beside their fields.
  const bool stacked = width() < STACKED_BELOW_PX;
  const auto direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  for (QBoxLayout* box : _fields) {
    // Layouts already facing the right way are skipped, so an ordinary resize does not trigger a
    // new layout pass.
    if (box->direction() == direction) continue;
    box->setDirection(direction);
    box->setSpacing(stacked ? 1 : 4);
  }
}

// Replaces the whole list, and the combo box emits index changes while it is cleared and refilled.
// Ids are stored as qlonglong, the type select_bank searches with.
void SaleFooter::fill_banks(const std::vector<Account>& banks) {
  bank->clear();
  for (const Account& b : banks) bank->addItem(to_qt(b.name), static_cast<qlonglong>(b.id));
  // As wide as its longest account name within its bounds: text, padding, arrow and border.
  bank->ensurePolished();
  int widest = 0;
  for (int i = 0; i < bank->count(); ++i)
    widest = std::max(widest, bank->fontMetrics().horizontalAdvance(bank->itemText(i)));
  // A name 80 px wide gives 80 + 44 = 124; 40 px gives 84, raised to 92; 120 px gives 164, cut to
  // 138.
  bank->setFixedWidth(std::clamp(widest + 14 + 26 + 4, 92, 138));
}

void SaleFooter::select_bank(long long bank_id) {
  if (bank->count() == 0) return;
  const int at = bank->findData(static_cast<qlonglong>(bank_id));
  // findData returns -1 for an unlisted id, which would otherwise clear the selection.
  bank->setCurrentIndex(at < 0 ? 0 : at);
}

void SaleFooter::set_return_look(bool is_return) {
  if (is_return) {
    save->setText("Save Return   Ctrl+S");
    // The longer text fits the button at a size smaller.
    save->setStyleSheet(
        QString(
            "QPushButton#save { background: %1; border-color: %1; color: #FFFFFF; font-size: 13px; "
            "padding: 4px 6px; }")
            .arg(theme::DANGER));
  } else {
    save->setText("Save   Ctrl+S");
    // An empty sheet removes the button's own rules, so the inherited style applies again.
    save->setStyleSheet(QString());
  }
}

}  // namespace kova
