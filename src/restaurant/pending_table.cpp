/*
 * Lays a flat list of orders out over two columns, left to right and then down, and reports the
 * chosen one by its index in that list. Each tile stores its index, while _keys holds a matching
 * identity per order, so a redraw can find the same order at a new position.
 */
#include "restaurant/pending_table.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "core/json_members.h"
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
  // Undoes the layout of show_entries: row 2, column 1 is entry 5.
  connect(this, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { emit entry_opened(row * 2 + column); });
}

namespace {

// An order's number, else its reference made on this till.
std::string entry_key(const Json& entry) {
  const std::int64_t no = int_member(entry, "order_no");
  if (no > 0) return "#" + std::to_string(no);
  const std::string ref = trimmed_member(entry, "local_ref");
  return ref.empty() ? std::string() : "ref " + ref;
}

}  // namespace

void PendingTable::show_entries(const std::vector<Json>& entries) {
  // Must be read before _keys and the tiles are cleared, since both are needed to tell which order
  // was current.
  const int was = current_entry();
  const std::string kept =
      was >= 0 && was < static_cast<int>(_keys.size()) ? _keys[static_cast<std::size_t>(was)] : "";
  _keys.clear();
  for (const Json& entry : entries) _keys.push_back(entry_key(entry));
  clearContents();
  const int count = static_cast<int>(entries.size());
  // Rounds up: 5 entries take 3 rows, and the last cell gets no tile.
  setRowCount((count + 1) / 2);
  for (int i = 0; i < count; ++i) {
    auto* tile =
        new QTableWidgetItem(to_qt(pending_tile_text(entries[static_cast<std::size_t>(i)])));
    tile->setData(Qt::UserRole, i);
    tile->setToolTip(tile->text());
    setItem(i / 2, i % 2, tile);
    setRowHeight(i / 2, 34);
  }
  // Falls back to the first tile when the earlier order is gone or had neither number nor
  // reference.
  int current = 0;
  if (!kept.empty())
    for (int i = 0; i < count; ++i)
      if (_keys[static_cast<std::size_t>(i)] == kept) current = i;
  if (count > 0) setCurrentCell(current / 2, current % 2);
}

int PendingTable::current_entry() const {
  const QTableWidgetItem* tile = currentItem();
  // A cell without a tile counts as no entry.
  if (!tile || !tile->data(Qt::UserRole).isValid()) return -1;
  return tile->data(Qt::UserRole).toInt();
}

void PendingTable::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const int index = current_entry();
    if (index >= 0) emit entry_opened(index);
    // Return and Enter stop here even when no tile is current, so the base class never handles
    // them.
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace kova::restaurant
