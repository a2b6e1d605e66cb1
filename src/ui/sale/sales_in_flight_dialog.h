#pragma once
// The sales checked out whose outcome is not settled: being saved, waiting for the server,
// waiting for an answer, or held after a refusal. A held or waiting sale can be taken back
// onto the screen from here; the list follows the sales as they move on.
#include <QDialog>
#include <optional>

class QPushButton;
class QTableWidget;

namespace kova {

class SaleSessions;

class SalesInFlightDialog : public QDialog {
  Q_OBJECT
 public:
  SalesInFlightDialog(SaleSessions& sessions, QWidget* parent = nullptr);

  // The sale the cashier chose to take back, when the dialog was accepted.
  std::optional<long long> take_back_id;

 private:
  void _fill();
  SaleSessions& _sessions;
  QTableWidget* _table = nullptr;
  QPushButton* _take_back = nullptr;
};

}  // namespace kova
