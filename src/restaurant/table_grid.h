#pragma once
// The dining floor: one card per table, coloured free, occupied or selected.
#include <QWidget>
#include <vector>

#include "rules/json.h"

class QGridLayout;

namespace kova::restaurant {

class TableGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TableGrid(QWidget* parent = nullptr);
  // Draws `rows` (already filtered); "No tables" when there are none.
  void show_tables(const std::vector<Json>& rows, std::int64_t selected_id, int columns,
                   int card_height);
  int card_count() const { return _cards; }

 signals:
  void table_clicked(const kova::Json& row);

 private:
  QGridLayout* _grid;
  int _cards = 0;
};

}  // namespace kova::restaurant
