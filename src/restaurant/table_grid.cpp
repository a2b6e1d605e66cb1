/*
 * Fills a grid layout with one push button per table and turns a click into table_clicked carrying
 * that table's JSON row. Each show_tables call discards what the grid held, the constructor's
 * placeholder included, and builds its content anew. The state of a table reaches the card as
 * dynamic properties, which style sheets can match.
 */
#include "restaurant/table_grid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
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

void TableGrid::show_tables(const std::vector<Json>& rows, std::int64_t selected_id, int columns,
                            int card_height) {
  // takeAt passes ownership of the layout item, not of its widget, so both need disposal.
  // deleteLater keeps a card alive when a table_clicked handler redraws the grid from inside that
  // card's own click.
  while (QLayoutItem* item = _grid->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Stretch factors outlive the removed widgets. Going from 6 columns to 4 would otherwise leave
  // two empty columns taking space.
  for (int c = 0; c < 6; ++c) _grid->setColumnStretch(c, 0);
  _cards = 0;
  if (rows.empty()) {
    auto* label = new QLabel("No tables", this);
    label->setObjectName("restaurantEmptyText");
    label->setAlignment(Qt::AlignCenter);
    _grid->addWidget(label, 0, 0, 1, 4);
    return;
  }
  columns = std::min(6, std::max(3, columns));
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
    // The lambda holds its own copy of the row, so a later click does not depend on the caller's
    // vector.
    connect(card, &QPushButton::clicked, this, [this, row] { emit table_clicked(row); });
    // With 4 columns, card 6 lands in row 1, column 2.
    _grid->addWidget(card, i / columns, i % columns);
    card->show();  // at once, not on the next event-loop turn
    ++i;
  }
  _cards = i;
}

}  // namespace kova::restaurant
