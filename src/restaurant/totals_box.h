#pragma once
// The totals card: subtotal, discount and service (percent and amount), tax mode and
// percent, charges. It mirrors the Adjustments texts and reports the operator's edits;
// the program's own writes never echo back as edits.
#include <QFrame>

#include "restaurant/order_totals.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kova::restaurant {

struct UiMetrics;

class TotalsBox : public QFrame {
  Q_OBJECT
 public:
  explicit TotalsBox(QWidget* parent = nullptr);

  // Writes the boxes' texts without reporting them as edits.
  void show_boxes(const Adjustments& boxes);
  void show_subtotal(double subtotal);
  // The tax row's amount (read-only: it follows the mode and percent).
  void show_tax_amount(double amount);
  // Reads the operator's texts into `boxes` (sources are not touched).
  void read_boxes(Adjustments& boxes) const;
  // Dining: service editable, no charges row; delivery: no service row, "DELIVERY CHARGES".
  void show_mode(const std::string& mode);
  void set_tax_editable(bool editable);
  void apply_metrics(const UiMetrics& metrics);

  QLineEdit* discount_percent() const { return _disc_pct; }
  QLineEdit* discount_amount() const { return _disc_amt; }
  QLineEdit* service_percent() const { return _svc_pct; }
  QLineEdit* service_amount() const { return _svc_amt; }
  QLineEdit* tax_percent() const { return _tax_pct; }
  QLineEdit* tax_amount() const { return _tax_amt; }
  QLineEdit* charges() const { return _charges; }
  QComboBox* tax_mode() const { return _tax_mode; }
  QLabel* subtotal_label() const { return _subtotal; }

 signals:
  // kind: "discount" or "service"; source: "percent" or "amount".
  void adjustment_edited(const QString& kind, const QString& source);
  void charges_edited();
  void tax_percent_edited();
  void tax_mode_changed();

 private:
  QLineEdit* _box(const QString& placeholder);
  bool _writing = false;
  QLabel* _subtotal;
  QLineEdit *_disc_pct, *_disc_amt, *_svc_pct, *_svc_amt, *_tax_pct, *_tax_amt, *_charges;
  QComboBox* _tax_mode;
  QLabel *_service_label, *_charges_label;
};

}  // namespace kova::restaurant
