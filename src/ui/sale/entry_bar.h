#pragma once
// The entry bar: the barcode box, the name search box, and the quantity and price boxes
// that open once a product has been picked by name.
#include <QFrame>

class QLineEdit;

namespace kova {

class EntryBar : public QFrame {
  Q_OBJECT
 public:
  explicit EntryBar(QWidget* parent = nullptr);
  // Empties the name, quantity and price boxes and closes the last two.
  void clear_manual_entry();

  QLineEdit* scan = nullptr;
  QLineEdit* name_search = nullptr;
  QLineEdit* qty = nullptr;
  QLineEdit* price = nullptr;
};

}  // namespace kova
