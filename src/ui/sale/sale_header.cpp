/*
 * Lays out the header inputs in one grid row, with a second row for returns that stays hidden
 * until show_return_row asks for it. fill loads the drop-downs, pairing a visible label with the
 * stored value, and then has fit_combo size the two visible ones. Three further widgets are
 * created but never placed in the grid; they only hold values for the window.
 */
#include "ui/sale/sale_header.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "core/cache_values.h"
#include "ui/qt_text.h"

namespace kova {

namespace cv = cache_values;

// Call it after the entries are in, because width, row height and pop-up height are all measured
// from them; a later change of entries needs another call.
void fit_combo(QComboBox* combo) {
  const QFontMetrics metrics(combo->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
  // The 36 px are added to the text width. A widest entry of 70 px gives 106; 50 px gives 86,
  // raised to 94; 120 px gives 156, cut to 145.
  combo->setFixedWidth(std::clamp(widest + 36, 94, 145));
  combo->setMaxVisibleItems(std::max(combo->count(), 1));
  QAbstractItemView* view = combo->view();
  // An empty list has no row to measure, so the floor of 26 px is used.
  const int row_h = std::max(26, combo->count() > 0 ? view->sizeHintForRow(0) : 0);
  view->setStyleSheet(QString("QAbstractItemView::item { min-height: %1px; }").arg(row_h));
  // Five entries at 26 px give 5 * 26 + 10 = 140. The height has to hold every row because the
  // scroll bar is switched off next.
  view->setMinimumHeight(row_h * std::max(combo->count(), 1) + 10);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

SaleHeader::SaleHeader(QWidget* parent) : QFrame(parent) {
  setObjectName("invoiceHeader");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);

  sale_type = new QComboBox(this);
  sale_type->setObjectName("headerCombo");
  rate = new QComboBox(this);
  rate->setObjectName("headerCombo");
  customer = new QLineEdit(this);
  customer->setObjectName("headerInput");
  customer->setMinimumWidth(135);
  customer->setPlaceholderText("Customer name (optional)");
  new_customer = new QPushButton("+", this);
  new_customer->setObjectName("icon");
  new_customer->setFixedSize(28, 28);
  new_customer->setToolTip(QString::fromUtf8("New customer \xE2\x80\x94 online only"));
  // Starts hidden; nothing in this class shows it.
  new_customer->setVisible(false);
  phone = new QLineEdit(this);
  phone->setObjectName("headerInput");
  phone->setPlaceholderText("Phone");
  phone->setMaxLength(13);
  phone->setFixedWidth(118);
  // Only digits can be typed, so a plus sign or dashes are refused. The pattern also accepts empty
  // text, which keeps the phone optional. The phone box owns the validator.
  phone->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,13}"), phone));
  address = new QLineEdit(this);
  address->setObjectName("headerInput");
  address->setPlaceholderText("Address");
  address->setMinimumWidth(135);
  // A dash stands in until an invoice number is set.
  invoice_no = new QLabel(QString::fromUtf8("\xE2\x80\x94"), this);
  invoice_no->setObjectName("invoiceNumber");
  invoice_no->setAlignment(Qt::AlignCenter);
  invoice_no->setMinimumWidth(82);
  date = new QDateEdit(QDate::currentDate(), this);
  date->setObjectName("headerDate");
  date->setCalendarPopup(true);
  date->setDisplayFormat("dd/MM/yyyy");
  date->setFixedWidth(108);

  grid->addWidget(sale_type, 0, 0);
  grid->addWidget(rate, 0, 1);
  grid->addWidget(customer, 0, 2);
  grid->addWidget(new_customer, 0, 3);
  grid->addWidget(phone, 0, 4);
  grid->addWidget(address, 0, 5);
  grid->addWidget(invoice_no, 0, 6);
  grid->addWidget(date, 0, 7);

  return_row = new QFrame(this);
  return_row->setObjectName("fieldHolder");
  auto* ret = new QHBoxLayout(return_row);
  ret->setContentsMargins(0, 0, 0, 0);
  ret->setSpacing(6);
  reference = new QLineEdit(return_row);
  reference->setObjectName("headerInput");
  reference->setPlaceholderText("Against original invoice #");
  reference->setMaximumWidth(260);
  pick_invoice = new QPushButton("Pick invoice", return_row);
  pick_invoice->setObjectName("tiny");
  pick_invoice->setAutoDefault(false);
  ret->addWidget(reference);
  ret->addWidget(pick_invoice);
  ret->addStretch(1);
  // Spans columns 2 to 6, from under the customer box to under the invoice number.
  grid->addWidget(return_row, 1, 2, 1, 5);
  return_row->setVisible(false);

  // Customer and address share the spare width equally; the other columns have no stretch.
  grid->setColumnStretch(2, 2);
  grid->setColumnStretch(5, 2);  // the address: the phone box has a fixed width

  // These have the header as parent, so they are destroyed with it although no layout holds them.
  walkin_name = new QLineEdit(this);
  walkin_name->setVisible(false);
  balance = new QLabel(this);
  balance->setVisible(false);
  booker = new QComboBox(this);
  booker->setVisible(false);
}

// Each list is cleared first, so a second call replaces the entries and drops the current choice.
// The combo boxes emit index changes meanwhile, and slots connected to them run before the fill is
// complete.
void SaleHeader::fill(const Json& sale_types, const Json& rate_types,
                      const std::vector<Booker>& order_bookers) {
  sale_type->clear();
  for (const Json& e : sale_types) {
    const std::string value = cv::to_text(cv::member(e, "value"));
    std::string label = cv::to_text(cv::member(e, "label"));
    // The stored data is the value, so code should read that and not the text; the value is also
    // shown when the label is empty.
    sale_type->addItem(to_qt(label.empty() ? value : label), to_qt(value));
  }
  rate->clear();
  if (rate_types.is_array()) {
    for (const Json& e : rate_types) {
      const std::string value = cv::to_text(cv::member(e, "value"));
      // A rate without a value could not be told apart later, so it is left out.
      if (value.empty()) continue;
      std::string label = cv::to_text(cv::member(e, "label"));
      rate->addItem(to_qt(label.empty() ? value : label), to_qt(value));
    }
  }
  booker->clear();
  // The dash carries id 0, the same as the default order_booker_id in HeaderValues, and comes
  // first so that it is selected after a fill.
  booker->addItem(QString::fromUtf8("\xE2\x80\x94"), 0LL);
  for (const Booker& e : order_bookers)
    booker->addItem(to_qt(e.name), static_cast<qlonglong>(e.id));
  // The booker box is never shown and needs no sizing.
  fit_combo(sale_type);
  fit_combo(rate);
}

// Hiding the row keeps the reference text typed in it.
void SaleHeader::show_return_row(bool shown) { return_row->setVisible(shown); }

}  // namespace kova
