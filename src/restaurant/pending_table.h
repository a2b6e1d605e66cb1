#pragma once
// Open orders as two columns of tiles ("#57   Ali Khan"), for the side list and the
// pending orders window alike.
#include <QTableWidget>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::restaurant {

class PendingTable : public QTableWidget {
  Q_OBJECT
 public:
  explicit PendingTable(QWidget* parent = nullptr);
  // Redraws the tiles; the tile the waiter is on stays on the same order while it is listed
  // (the list is refreshed every few seconds, under the waiter's keys).
  void show_entries(const std::vector<Json>& entries);
  // Index into the entries of the current tile, -1 when none.
  int current_entry() const;

 signals:
  void entry_opened(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<std::string> _keys;  // which order each tile is
};

}  // namespace kova::restaurant
