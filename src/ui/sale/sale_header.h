#pragma once
// The header card of the sale screen: sale type, rate, customer, phone, address, the
// invoice number and the date, with the return reference row under them. Holds only what
// the operator types; the window copies it into the invoice.
#include <QFrame>
#include <vector>

#include "core/list_records.h"
#include "rules/json.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kova {

class SaleHeader : public QFrame {
  Q_OBJECT
 public:
  explicit SaleHeader(QWidget* parent = nullptr);

  // Fills the drop-downs: sale types ({value, label}), rate types, order bookers.
  void fill(const Json& sale_types, const Json& rate_types,
            const std::vector<Booker>& order_bookers);
  void show_return_row(bool shown);

  QComboBox* sale_type = nullptr;
  QComboBox* rate = nullptr;
  QLineEdit* customer = nullptr;
  QPushButton* new_customer = nullptr;
  QLineEdit* phone = nullptr;
  QLineEdit* address = nullptr;
  QLabel* invoice_no = nullptr;
  QDateEdit* date = nullptr;
  QWidget* return_row = nullptr;
  QLineEdit* reference = nullptr;
  QPushButton* pick_invoice = nullptr;
  // Never shown.
  QLineEdit* walkin_name = nullptr;
  QLabel* balance = nullptr;
  QComboBox* booker = nullptr;
};

// Sizes a header drop-down to its widest entry and lets its pop-up show every entry.
void fit_combo(QComboBox* combo);

}  // namespace kova
