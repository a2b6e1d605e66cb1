#pragma once
// The dining floor: one card per table, coloured free, occupied or selected.
#include <QWidget>
#include <vector>

#include "rules/json.h"

class QGridLayout;
class QPushButton;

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
  // Updates the cards drawn last in place when the floor has the same tables in the same
  // places (the refresh every few seconds), so a tap or a key on a card is never lost to it.
  bool _update_in_place(const std::vector<Json>& rows, std::int64_t selected_id, int columns,
                        int card_height);
  QGridLayout* _grid;
  int _cards = 0;
  std::vector<QPushButton*> _buttons;
  std::vector<Json> _rows;
  int _columns = 0;
  int _card_height = 0;
};

}  // namespace kova::restaurant
