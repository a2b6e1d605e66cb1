#pragma once
// The list of bills this till holds that the server has not fully accepted yet; a bill
// opens again on double-click or Return. Below it, the kitchen tickets kept after a failed
// print, each of which can be sent to its printer again.
#include <QDialog>
#include <vector>

#include "rules/json.h"

class QTableWidget;

namespace kova::restaurant {

// One row of the list from a stored snapshot: local ref (16 chars), server number (empty
// for 0), type, customer or table, total, sync status.
std::vector<QString> offline_bill_cells(const Json& snapshot);
// One row of the kept tickets from a print job (id, order_no, source_ref, category_name,
// attempts, error, next_try_at): order, kitchen, tries, last error, next try ("now" when due
// at `now`, else HH:MM:SS local time).
std::vector<QString> kept_ticket_cells(const Json& job, double now);

class OfflineBillsDialog : public QDialog {
  Q_OBJECT
 public:
  OfflineBillsDialog(const std::vector<Json>& snapshots, QWidget* parent = nullptr,
                     const std::vector<Json>& kept_tickets = {});
  QTableWidget* table() const { return _table; }
  QTableWidget* tickets() const { return _tickets; }
  // A kept ticket was tried again: its row says so, and a failed one can be sent again.
  void show_ticket_tried(long long id, bool printed, const QString& error);

 signals:
  // The payload to put on screen, with its local reference and number filled in.
  void bill_opened(const Json& payload);
  // The waiter asked for the kept ticket with this print-job id to be sent again.
  void ticket_resend(long long id);

 private:
  void _open(int row);
  void _resend(int row);
  std::vector<Json> _rows;
  std::vector<Json> _kept;
  QTableWidget* _table = nullptr;
  QTableWidget* _tickets = nullptr;
};

}  // namespace kova::restaurant
