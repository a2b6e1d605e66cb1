#include "restaurant/cart_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "restaurant/restaurant_cart.h"
#include "restaurant/ui_metrics.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"

namespace kova::restaurant {

CartView::CartView(QWidget* parent) : QTableWidget(0, 6, parent) {
  setObjectName("restaurantCart");
  setHorizontalHeaderLabels({"Item", "Qty", "Rate", "Description", "Total", ""});
  verticalHeader()->setVisible(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  for (int c : {1, 2, 4, 5}) horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
}

void CartView::apply_metrics(const UiMetrics& m) {
  verticalHeader()->setDefaultSectionSize(m.px(32));
  setColumnHidden(3, m.narrow);
  // Both buttons, the box and the cell's margins, so nothing is clipped.
  setColumnWidth(1, 2 * m.px(26) + (m.narrow ? m.px(52) : m.px(70)) + 16);
  setColumnWidth(2, m.narrow ? m.px(84) : m.px(92));
  setColumnWidth(4, m.narrow ? m.px(92) : m.px(100));
  setColumnWidth(5, m.px(30) + 10);
}

void CartView::show_cart(const RestaurantCart& cart, const UiMetrics& m) {
  apply_metrics(m);
  const int count = static_cast<int>(cart.size());
  setRowCount(count);
  const int button = m.px(26);
  for (int row = 0; row < count; ++row) {
    const CartLine& line = cart.lines()[static_cast<std::size_t>(row)];
    setRowHeight(row, m.px(32));
    setItem(row, 0, new QTableWidgetItem(to_qt(line.name)));
    item(row, 0)->setToolTip(to_qt(line.name));

    auto* qty_cell = new QWidget(this);
    auto* lay = new QHBoxLayout(qty_cell);
    lay->setContentsMargins(2, 0, 2, 0);
    lay->setSpacing(2);
    auto* minus = new QPushButton(QString::fromUtf8("\u2212"), qty_cell);
    minus->setObjectName("restaurantQtyMinus");
    minus->setFixedSize(button, button);
    auto* edit = new QLineEdit(to_qt(format_qty(line.qty)), qty_cell);
    edit->setObjectName("restaurantCartQtyEdit");
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedSize(m.narrow ? m.px(52) : m.px(70), button);
    auto* plus = new QPushButton("+", qty_cell);
    plus->setObjectName("restaurantQtyPlus");
    plus->setFixedSize(button, button);
    lay->addWidget(minus);
    lay->addWidget(edit);
    lay->addWidget(plus);
    connect(minus, &QPushButton::clicked, this, [this, row] { emit minus_clicked(row); });
    connect(plus, &QPushButton::clicked, this, [this, row] { emit plus_clicked(row); });
    // Qt sends editingFinished for Return and again on focus loss: report one change.
    connect(edit, &QLineEdit::editingFinished, this, [this, row, edit] {
      if (!edit->isModified()) return;
      edit->setModified(false);
      emit qty_edited(row, edit->text());
    });
    setCellWidget(row, 1, qty_cell);

    auto* rate = new QTableWidgetItem(to_qt(format_grouped(line.rate, 2)));
    rate->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, 2, rate);
    setItem(row, 3, new QTableWidgetItem(to_qt(line.description)));
    auto* total = new QTableWidgetItem(to_qt(format_grouped(line.total(), 2)));
    total->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, 4, total);

    auto* remove_cell = new QWidget(this);
    auto* rlay = new QHBoxLayout(remove_cell);
    rlay->setContentsMargins(0, 0, 0, 0);
    auto* remove = new QPushButton(QString::fromUtf8("\u00d7"), remove_cell);
    remove->setObjectName("restaurantRemoveButton");
    remove->setToolTip("Remove item");
    remove->setFixedSize(m.px(30), button);
    rlay->addWidget(remove, 0, Qt::AlignCenter);
    connect(remove, &QPushButton::clicked, this, [this, row] { emit remove_clicked(row); });
    setCellWidget(row, 5, remove_cell);
  }
}

}  // namespace kova::restaurant
