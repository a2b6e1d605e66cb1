/*
 * Lays a list of orders out two to a row and reports an opened one by its index into that list.
 * Filling the table stores each entry's index on its tile; Return or Enter reads it back, while a
 * double click works it out from the cell.
 */
#include "restaurant/pending_table.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "restaurant/floor_rules.h"
#include "ui/qt_text.h"

namespace kova::restaurant {

PendingTable::PendingTable(QWidget* parent) : QTableWidget(0, 2, parent) {
  setObjectName("restaurantPendingTable");
  horizontalHeader()->setVisible(false);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  verticalHeader()->setDefaultSectionSize(34);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setShowGrid(false);
  connect(this, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { emit entry_opened(row * 2 + column); });
}

void PendingTable::show_entries(const std::vector<Json>& entries) {
  clearContents();
  const int count = static_cast<int>(entries.size());
  // Rounds up so an odd last entry gets its own row: 5 entries make 3 rows, with entry 4 at row 2,
  // column 0.
  setRowCount((count + 1) / 2);
  for (int i = 0; i < count; ++i) {
    auto* tile =
        new QTableWidgetItem(to_qt(pending_tile_text(entries[static_cast<std::size_t>(i)])));
    tile->setData(Qt::UserRole, i);
    tile->setToolTip(tile->text());
    setItem(i / 2, i % 2, tile);
    setRowHeight(i / 2, 34);
  }
  if (count > 0) setCurrentCell(0, 0);
}

int PendingTable::current_entry() const {
  const QTableWidgetItem* tile = currentItem();
  if (!tile || !tile->data(Qt::UserRole).isValid()) return -1;
  return tile->data(Qt::UserRole).toInt();
}

void PendingTable::keyPressEvent(QKeyEvent* event) {
  // Return and Enter stop here even with no current tile; other keys keep the table's own
  // handling, such as the arrows.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const int index = current_entry();
    if (index >= 0) emit entry_opened(index);
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace kova::restaurant
