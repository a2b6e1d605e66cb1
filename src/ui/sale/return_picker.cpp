/*
 * Lets the user choose which lines of an earlier sale come back: an invoice is found, fetched
 * through the task runner, shown with a tick and a quantity per line, and the ticked lines are
 * collected. Control runs from find_invoice to load_invoice to _show, and later changes to a tick
 * or quantity lead to recompute, which refreshes the amounts and enables or disables the add
 * button. Row r of the table and _items[r] are the same line; _show sets up that pairing, and
 * recompute and add_to_return depend on it. The outcome is left in invoice_no and lines just
 * before the dialog accepts.
 */
#include "ui/sale/return_picker.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/cache_values.h"
#include "core/repository.h"
#include "core/task_runner.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/pricing.h"
#include "ui/number_locale.h"
#include "ui/qt_text.h"
#include "ui/search/invoice_list_dialog.h"

namespace kova {
namespace {

namespace cv = cache_values;
// Table column numbers, in the order of the header labels. The column count and the label list in
// the constructor have to change together with this.
enum Col { TICK, CODE, PRODUCT, SOLD, RETURN, RATE, AMOUNT };

// Gives the quantity sold in single units, from the line's qty, pcs and pack size. A pack size
// that reads as zero or less is replaced by 1 before units_for gets it.
double sold_units(const Json& item) {
  const Json pack = cv::member(item, "p_per_pack");
  return units_for(cv::member(item, "qty"), cv::member(item, "pcs"),
                   _num(pack, 1) > 0 ? pack : Json(1));
}

QTableWidgetItem* cell(const QString& text, bool right) {
  auto* item = new QTableWidgetItem(text);
  // Leaving out the editable flag keeps the text cells read-only, so input goes through the tick
  // and quantity widgets alone.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
  return item;
}

}  // namespace

ReturnPickerDialog::ReturnPickerDialog(Repository& repo, TaskRunner& runner, QWidget* parent)
    : QDialog(parent), _repo(repo), _runner(runner) {
  setWindowTitle("Return against invoice");
  setModal(true);
  resize(900, 560);
  auto* stack = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  invoice_label = new QLabel("No invoice chosen", this);
  invoice_label->setObjectName("returnInvoiceLabel");
  invoice_label->setStyleSheet("font-size: 15px; font-weight: 600;");
  find_button = new QPushButton(QString::fromUtf8("Find original invoice\xE2\x80\xA6"), this);
  find_button->setAutoDefault(false);
  top->addWidget(invoice_label, 1);
  top->addWidget(find_button);
  stack->addLayout(top);

  table = new QTableWidget(0, 7, this);
  table->setObjectName("returnLines");
  table->setHorizontalHeaderLabels({"", "Code", "Product", "Sold", "Return", "Rate", "Amount"});
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(46);
  // This call sets every column, so it has to come before the calls for single columns, which it
  // would otherwise overwrite.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(TICK, QHeaderView::Fixed);
  table->setColumnWidth(TICK, 34);
  table->horizontalHeader()->setSectionResizeMode(RETURN, QHeaderView::Fixed);
  table->setColumnWidth(RETURN, 120);
  table->horizontalHeader()->setSectionResizeMode(PRODUCT, QHeaderView::Stretch);
  stack->addWidget(table, 1);

  auto* picks = new QHBoxLayout;
  auto* all = new QPushButton("Select all", this);
  auto* none = new QPushButton("Select none", this);
  all->setAutoDefault(false);
  none->setAutoDefault(false);
  picks->addWidget(all);
  picks->addWidget(none);
  picks->addStretch(1);
  stack->addLayout(picks);

  status_line =
      new QLabel("Pick the invoice the goods were sold on, then tick what is coming back.", this);
  status_line->setObjectName("returnStatus");
  stack->addWidget(status_line);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setAutoDefault(false);
  add_button = new QPushButton("Add to return", this);
  add_button->setObjectName("primary");
  add_button->setDefault(true);
  // Stays disabled until recompute finds a ticked line with a quantity above zero.
  add_button->setEnabled(false);
  buttons->addWidget(cancel);
  buttons->addWidget(add_button);
  stack->addLayout(buttons);

  connect(find_button, &QPushButton::clicked, this, [this] { find_invoice(); });
  connect(all, &QPushButton::clicked, this, [this] { set_all(true); });
  connect(none, &QPushButton::clicked, this, [this] { set_all(false); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_button, &QPushButton::clicked, this, [this] { add_to_return(); });
}

void ReturnPickerDialog::find_invoice() {
  // Goods come back against a sale, whatever kind of return is on screen.
  auto* list = new InvoiceListDialog(_repo, _runner, "sale", this);
  // show() returns at once, so the choice is handled in the finished signal. The list deletes
  // itself after closing, which is why the selection is read inside that handler and no pointer to
  // the list is kept.
  list->setAttribute(Qt::WA_DeleteOnClose);
  connect(list, &QDialog::finished, this, [this, list](int result) {
    if (result != QDialog::Accepted || !list->selected) return;
    const long long number = _int(cv::member(*list->selected, "invoice_no"));
    if (number > 0) load_invoice(number);
  });
  list->show();
}

void ReturnPickerDialog::load_invoice(long long number) {
  status_line->setText(QString::fromUtf8("Loading invoice %1\xE2\x80\xA6").arg(number));
  Repository* repo = &_repo;
  // Each request takes the next number, and a reply counts only if its number is still the latest.
  // If invoice 12 is asked for as request 1 and invoice 15 as request 2, the reply to request 1
  // finds _asked at 2 and is dropped, even when it arrives last. Errors are filtered in the same
  // way, so an old failure cannot overwrite the status of a newer load.
  const long long ask = ++_asked;
  _runner.submit(
      this, [repo, number] { return repo->get_invoice(number, "sale"); },
      [this, number, ask](const Json& invoice) {
        if (ask == _asked) _show(number, invoice);
      },
      [this, ask](std::exception_ptr error) {
        if (ask == _asked) status_line->setText(to_qt(error_message(error)));
      });
}

void ReturnPickerDialog::_show(long long number, const Json& invoice) {
  _loaded_no = number;
  _items.clear();
  const Json products = cv::member(invoice, "products");
  // Entries that are not objects are left out, so rows are counted from _items and not from the
  // product list.
  if (products.is_array())
    for (const Json& item : products)
      if (item.is_object()) _items.push_back(item);
  const std::string party = cv::trim(cv::to_text(cv::member(invoice, "customer_text")));
  invoice_label->setText(QString::fromUtf8("Invoice %1   \xC2\xB7   %2")
                             .arg(number)
                             .arg(party.empty() ? QString("Cash") : to_qt(party)));
  // Going through zero rows discards the widgets and items of the invoice shown before, so no old
  // tick or quantity is carried over.
  table->setRowCount(0);
  table->setRowCount(static_cast<int>(_items.size()));
  for (int r = 0; r < static_cast<int>(_items.size()); ++r) {
    const Json& item = _items[static_cast<std::size_t>(r)];
    const double sold = sold_units(item);
    auto* holder = new QWidget(table);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* tick = new QCheckBox(holder);
    // Lines start ticked with the full quantity sold, so returning the whole invoice needs no
    // further input.
    tick->setChecked(true);
    centre->addWidget(tick, 0, Qt::AlignCenter);
    table->setCellWidget(r, TICK, holder);
    table->setItem(r, CODE, cell(to_qt(cv::to_text(cv::member(item, "code"))), false));
    table->setItem(r, PRODUCT, cell(to_qt(cv::to_text(cv::member(item, "name"))), false));
    table->setItem(r, SOLD, cell(to_qt(format_general(sold, 10)), true));
    auto* qty = new QDoubleSpinBox(table);
    qty->setDecimals(3);
    use_till_numbers(qty);
    // No more can come back than was sold. A negative quantity gives a range of 0 to 0, so such a
    // line never counts as chosen. The range precedes the value because the spin box clamps to it.
    qty->setRange(0, std::max(0.0, sold));
    qty->setValue(std::max(0.0, sold));
    qty->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setCellWidget(r, RETURN, qty);
    table->setItem(r, RATE, cell(to_qt(format_grouped(_num(cv::member(item, "price")), 2)), true));
    table->setItem(r, AMOUNT, cell(QString(), true));
    // Connected after the starting values are set, so building the table triggers no recompute for
    // half-filled rows; one call after the loop covers them all.
    connect(tick, &QCheckBox::toggled, this, [this] { recompute(); });
    connect(qty, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { recompute(); });
  }
  recompute();
}

double ReturnPickerDialog::_return_qty(int row) const {
  auto* box = qobject_cast<QDoubleSpinBox*>(table->cellWidget(row, RETURN));
  return box ? box->value() : 0.0;
}

QCheckBox* ReturnPickerDialog::_tick(int row) const {
  // The cell holds a plain widget whose layout centres the check box, so the box has to be looked
  // up as its child.
  QWidget* holder = table->cellWidget(row, TICK);
  return holder ? holder->findChild<QCheckBox*>() : nullptr;
}

bool ReturnPickerDialog::_ticked(int row) const {
  QCheckBox* box = _tick(row);
  return box && box->isChecked();
}

void ReturnPickerDialog::set_all(bool ticked) {
  for (int r = 0; r < table->rowCount(); ++r) {
    if (QCheckBox* box = _tick(r)) {
      // With signals blocked, changing many rows leads to the one recompute after the loop instead
      // of one per row.
      const QSignalBlocker block(box);
      box->setChecked(ticked);
    }
  }
  recompute();
}

void ReturnPickerDialog::set_ticked(int row, bool ticked) {
  // Signals stay on here, so a real change reaches recompute through toggled; setting the state it
  // already has does nothing.
  if (QCheckBox* box = _tick(row)) box->setChecked(ticked);
}

void ReturnPickerDialog::set_return_qty(int row, double qty) {
  // The spin box clamps the quantity to its range, so asking for 12 on a line that sold 10 gives
  // 10.
  if (auto* box = qobject_cast<QDoubleSpinBox*>(table->cellWidget(row, RETURN))) box->setValue(qty);
}

void ReturnPickerDialog::recompute() {
  int chosen = 0;
  double value = 0;
  for (int r = 0; r < table->rowCount() && r < static_cast<int>(_items.size()); ++r) {
    const Json& item = _items[static_cast<std::size_t>(r)];
    const double sold = sold_units(item);
    // The unit value comes from the line's total, not from the price in the Rate column. A line
    // totalling 900 for 10 units is worth 90 each, so returning 3 shows 270. A line with nothing
    // sold is valued at 0, which avoids dividing by zero.
    const double unit = sold != 0 ? _num(cv::member(item, "total")) / sold : 0.0;
    const double qty = _return_qty(r);
    const double amount = _ticked(r) ? unit * qty : 0.0;
    if (QTableWidgetItem* shown = table->item(r, AMOUNT))
      shown->setText(to_qt(format_grouped(amount, 2)));
    // A ticked line with quantity 0 is not counted, matching the test in add_to_return, so the
    // button is enabled only when there is something to add.
    if (_ticked(r) && qty > 0) {
      ++chosen;
      value += amount;
    }
  }
  // Until an invoice is loaded the opening hint stays in place, even if Select all is pressed on
  // the empty table.
  if (_loaded_no != 0)
    status_line->setText(QString::fromUtf8("%1 line(s) selected   \xC2\xB7   return value %2")
                             .arg(chosen)
                             .arg(to_qt(format_grouped(value, 2))));
  add_button->setEnabled(chosen > 0);
}

void ReturnPickerDialog::add_to_return() {
  Json out = Json::array();
  for (int r = 0; r < table->rowCount() && r < static_cast<int>(_items.size()); ++r) {
    const double qty = _return_qty(r);
    if (!_ticked(r) || qty <= 0) continue;
    // The line is copied with its fetched fields and gains return_qty beside them; the entry in
    // _items stays as it was.
    Json line = _items[static_cast<std::size_t>(r)];
    line["return_qty"] = qty;
    out.push_back(std::move(line));
  }
  if (out.empty()) return;
  // Both results are set before accept(), because handlers of its signals may read them straight
  // away.
  invoice_no = _loaded_no;
  lines = std::move(out);
  accept();
}

}  // namespace kova
