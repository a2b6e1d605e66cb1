#pragma once
// The always-visible panel of parked invoices beside the grid.
#include <QFrame>

class QLabel;
class QPushButton;
class QTableWidget;

namespace kova {

class ParkedPanel : public QFrame {
  Q_OBJECT
 public:
  explicit ParkedPanel(QWidget* parent = nullptr);

  QLabel* count = nullptr;
  QTableWidget* table = nullptr;
  QLabel* status = nullptr;
  QPushButton* refresh = nullptr;
};

}  // namespace kova
