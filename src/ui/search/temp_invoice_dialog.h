#pragma once
// The invoices parked on the server for later: resume one or discard it.
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"

class QLabel;
class QTableWidget;

namespace kova {

class Repository;
class TaskRunner;

class TempInvoiceDialog : public QDialog {
  Q_OBJECT
 public:
  TempInvoiceDialog(Repository& repo, TaskRunner& runner, const std::string& tx = "sale",
                    QWidget* parent = nullptr);

  // The picked parked invoice (the caller loads it by its `id`).
  std::optional<Json> selected;

  QTableWidget* table() const { return _table; }
  QLabel* status_line() const { return _status; }
  const std::vector<Json>& results() const { return _rows; }
  void load();
  void discard_current();

 private:
  void _fill(const Json& rows);
  void _pick();

  Repository& _repo;
  TaskRunner& _runner;
  std::string _tx;
  std::vector<Json> _rows;
  QTableWidget* _table = nullptr;
  QLabel* _status = nullptr;
};

}  // namespace kova
