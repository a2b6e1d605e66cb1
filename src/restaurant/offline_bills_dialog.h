#pragma once
// The list of bills this till holds that the server has not fully accepted yet; a bill
// opens again on double-click or Return.
#include <QDialog>
#include <vector>

#include "rules/json.h"

class QTableWidget;

namespace kova::restaurant {

// One row of the list from a stored snapshot: local ref (16 chars), server number (empty
// for 0), type, customer or table, total, sync status.
std::vector<QString> offline_bill_cells(const Json& snapshot);

class OfflineBillsDialog : public QDialog {
  Q_OBJECT
 public:
  OfflineBillsDialog(const std::vector<Json>& snapshots, QWidget* parent = nullptr);
  QTableWidget* table() const { return _table; }

 signals:
  // The payload to put on screen, with its local reference and number filled in.
  void bill_opened(const Json& payload);

 private:
  void _open(int row);
  std::vector<Json> _rows;
  QTableWidget* _table = nullptr;
};

}  // namespace kova::restaurant
