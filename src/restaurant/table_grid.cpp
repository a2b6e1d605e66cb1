/*
 * Draws the floor as a grid of push buttons and reports a tap with that table's row. show_tables
 * first tries _update_in_place, which reuses the cards already there; when the tables, their
 * order, the columns or the card height differ, it removes the cards and builds new ones. _rows
 * and _buttons match index for index, and both paths replace _rows, which the click handlers read.
 */
#include "restaurant/table_grid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVariant>
#include <algorithm>

#include "restaurant/floor_rules.h"
#include "ui/qt_text.h"

namespace kova::restaurant {

TableGrid::TableGrid(QWidget* parent) : QWidget(parent), _grid(new QGridLayout(this)) {
  _grid->setContentsMargins(5, 5, 5, 5);
  _grid->setSpacing(4);
  _grid->setAlignment(Qt::AlignTop);
  auto* empty = new QLabel("Tables will load here", this);
  empty->setObjectName("restaurantEmptyText");
  empty->setAlignment(Qt::AlignCenter);
  _grid->addWidget(empty, 0, 0);
}

bool TableGrid::_update_in_place(const std::vector<Json>& rows, std::int64_t selected_id,
                                 int columns, int card_height) {
  if (rows.empty() || rows.size() != _buttons.size() || columns != _columns ||
      card_height != _card_height)
    return false;
  // Every id is compared before any card is touched, so a false answer leaves the floor as it was.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (table_id(rows[i]) != table_id(_rows[i])) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TableView view = table_view(rows[i], selected_id);
    QPushButton* card = _buttons[i];
    // Read before the properties are overwritten. Qt does not reapply a style sheet's property
    // rules by itself, so a changed card is unpolished and polished again.
    const bool restyle = card->property("occupied").toBool() != view.occupied ||
                         card->property("selected").toBool() != view.selected;
    card->setText(to_qt(view.name).toUpper());
    card->setToolTip(to_qt(view.tool_tip));
    card->setProperty("occupied", view.occupied);
    card->setProperty("selected", view.selected);
    if (restyle) {
      card->style()->unpolish(card);
      card->style()->polish(card);
    }
  }
  _rows = rows;
  return true;
}

void TableGrid::show_tables(const std::vector<Json>& rows, std::int64_t selected_id, int columns,
                            int card_height) {
  // Limits 1 to 3 and 9 to 6. It comes before the comparison because _columns holds the limited
  // value.
  columns = std::min(6, std::max(3, columns));
  if (_update_in_place(rows, selected_id, columns, card_height)) return;
  _buttons.clear();
  _rows = rows;
  _columns = columns;
  _card_height = card_height;
  while (QLayoutItem* item = _grid->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once but deleted later, since the rebuild may have been started by a click on
      // this very card.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // All six are cleared, or going from 6 columns to 3 would leave the unused ones taking width.
  for (int c = 0; c < 6; ++c) _grid->setColumnStretch(c, 0);
  _cards = 0;
  if (rows.empty()) {
    auto* label = new QLabel("No tables", this);
    label->setObjectName("restaurantEmptyText");
    label->setAlignment(Qt::AlignCenter);
    _grid->addWidget(label, 0, 0, 1, 4);
    return;
  }
  for (int c = 0; c < columns; ++c) _grid->setColumnStretch(c, 1);
  int i = 0;
  for (const Json& row : rows) {
    const TableView view = table_view(row, selected_id);
    auto* card = new QPushButton(to_qt(view.name).toUpper(), this);
    card->setObjectName("restaurantTableCard");
    card->setProperty("occupied", view.occupied);
    card->setProperty("selected", view.selected);
    card->setProperty("tableId", static_cast<qlonglong>(view.id));
    card->setToolTip(to_qt(view.tool_tip));
    card->setFixedHeight(card_height);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    card->setMinimumWidth(0);
    // The row as drawn last: a card updated in place opens the table as it stands now.
    connect(card, &QPushButton::clicked, this, [this, i] {
      if (i < static_cast<int>(_rows.size()))
        emit table_clicked(_rows[static_cast<std::size_t>(i)]);
    });
    _buttons.push_back(card);
    // Fills row by row: with 3 columns, card 7 lands in row 2, column 1, counted from 0.
    _grid->addWidget(card, i / columns, i % columns);
    card->show();  // at once, not on the next event-loop turn
    ++i;
  }
  _cards = i;
}

}  // namespace kova::restaurant
