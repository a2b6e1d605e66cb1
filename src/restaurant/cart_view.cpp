/*
 * Shows the cart as a table and turns clicks and edits into signals that carry a row number.
 * show_cart is the way in: it matches the number of rows to the cart, building widgets for added
 * rows, then compares each line's formatted text with what was last shown and rewrites the cells
 * that differ. `_shown` has one entry per table row and must be resized together with the table.
 * The view never changes the cart, so whoever handles a signal has to call show_cart again for the
 * result to appear.
 */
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
  setTextElideMode(Qt::ElideRight);
  // Name and description share the width left over; the other columns are fixed so that the widths
  // set in apply_metrics hold.
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  for (int c : {1, 2, 4, 5}) horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
}

// Sets column widths and the default row height only; widgets in existing rows are resized by
// _size_row_widgets. If px returned its argument unchanged, the quantity column would be 2 * 26 +
// 70 + 16 = 138 wide, or 120 when narrow.
void CartView::apply_metrics(const UiMetrics& m) {
  verticalHeader()->setDefaultSectionSize(m.px(32));
  setColumnHidden(3, m.narrow);
  // Both buttons, the box and the cell's margins, so nothing is clipped.
  setColumnWidth(1, 2 * m.px(26) + (m.narrow ? m.px(52) : m.px(70)) + 16);
  setColumnWidth(2, m.narrow ? m.px(84) : m.px(92));
  setColumnWidth(4, m.narrow ? m.px(92) : m.px(100));
  setColumnWidth(5, m.px(30) + 10);
}

// Finds the box by its object name, so the name set in _build_row must stay the same. Null when
// the row has no quantity cell yet.
QLineEdit* CartView::_qty_box(int row) const {
  QWidget* cell = cellWidget(row, 1);
  return cell ? cell->findChild<QLineEdit*>("restaurantCartQtyEdit") : nullptr;
}

// The row's index is fixed for the life of its widgets: rows are only ever added or
// dropped at the end, and a line that moves up is redrawn into the slot it lands in.
void CartView::_build_row(int row, const UiMetrics& m) {
  ++_rows_built;
  auto* qty_cell = new QWidget(this);
  auto* lay = new QHBoxLayout(qty_cell);
  lay->setContentsMargins(2, 0, 2, 0);
  lay->setSpacing(2);
  auto* minus = new QPushButton(QString::fromUtf8("\u2212"), qty_cell);
  minus->setObjectName("restaurantQtyMinus");
  auto* edit = new QLineEdit(qty_cell);
  edit->setObjectName("restaurantCartQtyEdit");
  edit->setAlignment(Qt::AlignCenter);
  auto* plus = new QPushButton("+", qty_cell);
  plus->setObjectName("restaurantQtyPlus");
  lay->addWidget(minus);
  lay->addWidget(edit);
  lay->addWidget(plus);
  connect(minus, &QPushButton::clicked, this, [this, row] { emit minus_clicked(row); });
  connect(plus, &QPushButton::clicked, this, [this, row] { emit plus_clicked(row); });
  // Qt sends editingFinished for Return and again on focus loss: report one change.
  connect(edit, &QLineEdit::editingFinished, this, [this, row, edit] {
    // Only typing marks the box as modified; setText clears the mark. Passing through the box
    // therefore reports nothing, and neither does a redraw.
    if (!edit->isModified()) return;
    // Cleared before the signal goes out, so a handler that takes the focus away does not cause a
    // second report.
    edit->setModified(false);
    emit qty_edited(row, edit->text());
  });
  setCellWidget(row, 1, qty_cell);

  auto* remove_cell = new QWidget(this);
  auto* rlay = new QHBoxLayout(remove_cell);
  rlay->setContentsMargins(0, 0, 0, 0);
  auto* remove = new QPushButton(QString::fromUtf8("\u00d7"), remove_cell);
  remove->setObjectName("restaurantRemoveButton");
  remove->setToolTip("Remove item");
  rlay->addWidget(remove, 0, Qt::AlignCenter);
  connect(remove, &QPushButton::clicked, this, [this, row] { emit remove_clicked(row); });
  setCellWidget(row, 5, remove_cell);

  // show_cart calls item() for columns 0, 2, 3 and 4 without a null check, so every new row needs
  // these items, even while empty.
  setItem(row, 0, new QTableWidgetItem);
  for (int c : {2, 4}) {
    auto* cell = new QTableWidgetItem;
    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, c, cell);
  }
  setItem(row, 3, new QTableWidgetItem);
  _size_row_widgets(row, m);
}

void CartView::_size_row_widgets(int row, const UiMetrics& m) {
  setRowHeight(row, m.px(32));
  const int button = m.px(26);
  if (QWidget* cell = cellWidget(row, 1)) {
    for (auto* b : cell->findChildren<QPushButton*>()) b->setFixedSize(button, button);
    if (QLineEdit* edit = _qty_box(row)) edit->setFixedSize(m.narrow ? m.px(52) : m.px(70), button);
  }
  if (QWidget* cell = cellWidget(row, 5))
    if (auto* remove = cell->findChild<QPushButton*>()) remove->setFixedSize(m.px(30), button);
}

void CartView::show_cart(const RestaurantCart& cart, const UiMetrics& m) {
  // `_sized` makes the first call count as a resize, even if the metrics happen to equal the
  // members' initial values.
  const bool resized = !_sized || m.scale != _scale || m.narrow != _narrow;
  if (resized) {
    apply_metrics(m);
    _scale = m.scale;
    _narrow = m.narrow;
    _sized = true;
  }
  const int count = static_cast<int>(cart.size());
  const int before = rowCount();
  // Removing the second of five lines drops only the last row, with its widgets. Rows 1 to 3 then
  // differ from `_shown` and are rewritten with the lines that moved up, and nothing is built.
  if (count < before) {
    setRowCount(count);
    _shown.resize(static_cast<std::size_t>(count));
  } else if (count > before) {
    setRowCount(count);
    _shown.resize(static_cast<std::size_t>(count));
    // New rows get their size in _build_row, which is why the loop after a resize covers only the
    // rows that were there before.
    for (int row = before; row < count; ++row) _build_row(row, m);
  }
  if (resized)
    for (int row = 0; row < before && row < count; ++row) _size_row_widgets(row, m);

  for (int row = 0; row < count; ++row) {
    const CartLine& line = cart.lines()[static_cast<std::size_t>(row)];
    // Values are compared as formatted text, so a change too small to show at the displayed
    // precision redraws nothing.
    Shown now{line.name, format_qty(line.qty), format_grouped(line.rate, 2), line.description,
              format_grouped(line.total(), 2)};
    Shown& was = _shown[static_cast<std::size_t>(row)];
    const bool fresh = row >= before;
    if (fresh || now.name != was.name) {
      item(row, 0)->setText(to_qt(now.name));
      item(row, 0)->setToolTip(to_qt(now.name));
    }
    // The box is rewritten whenever the line is redrawn, so a refused entry shows the
    // quantity the line really has.
    if (QLineEdit* edit = _qty_box(row)) {
      // Compared with the box's own text, not with `was.qty`: if the line holds 2 and an entry of
      // 5 is refused, `now` and `was` agree but the box still says 5.
      if (fresh || edit->text() != to_qt(now.qty)) edit->setText(to_qt(now.qty));
    }
    if (fresh || now.rate != was.rate) item(row, 2)->setText(to_qt(now.rate));
    if (fresh || now.description != was.description) {
      item(row, 3)->setText(to_qt(now.description));
      item(row, 3)->setToolTip(to_qt(now.description));
    }
    if (fresh || now.total != was.total) item(row, 4)->setText(to_qt(now.total));
    // Comes last because `was` is needed for the comparisons above and `now` is emptied by the
    // move.
    was = std::move(now);
  }
}

}  // namespace kova::restaurant
