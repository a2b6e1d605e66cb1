#pragma once
// The End-key checkout of a cash sale: the amount payable, a discount as percent or
// amount (each fills the other), the cash received and the change. It does not accept
// while the money received is short of the bill. It never changes the invoice.
#include <QDialog>

#include "ui/sale/payment_math.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace kova {

class CheckoutDialog : public QDialog {
  Q_OBJECT
 public:
  CheckoutDialog(double sub_total, double transport = 0, double other = 0, double tax_percent = 0,
                 double discount_amount = 0, double received_amount = 0, QWidget* parent = nullptr);

  // Valid after the dialog is accepted.
  double discount_amount() const { return _figures.discount_amount; }
  double discount_percent() const { return _figures.discount_percent; }
  double received_amount() const { return _figures.received_amount; }
  double change_amount() const { return _figures.change_amount; }
  long long bill_amount() const { return _figures.bill_amount; }

  void try_accept();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _on_percent(double percent);
  void _on_amount(double amount);
  void _compute();
  void _focus_field(int index);

  double _sub_total;
  double _transport;
  double _other;
  double _tax;
  bool _linking = false;
  CheckoutFigures _figures;
  QLabel* _payable = nullptr;
  QLabel* _change = nullptr;
  QLabel* _status = nullptr;
  QDoubleSpinBox* _percent = nullptr;
  QDoubleSpinBox* _amount = nullptr;
  QDoubleSpinBox* _received = nullptr;
  QPushButton* _save = nullptr;
};

}  // namespace kova
