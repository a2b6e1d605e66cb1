#pragma once
// Splits one invoice across several accounts, with a running balance that turns green
// once the invoice is covered. It never changes the invoice and does not insist that the
// entries cover the total.
#include <QDialog>
#include <vector>

#include "core/list_records.h"
#include "rules/json.h"
#include "ui/sale/payment_math.h"

class QLabel;
class QTableWidget;

namespace kova {

class PaymentDialog : public QDialog {
  Q_OBJECT
 public:
  // `banks`: the repository's banks; `bank_rows`: the current entries.
  PaymentDialog(std::vector<Account> banks, double grand_total,
                const std::vector<PaymentEntry>& bank_rows = {}, QWidget* parent = nullptr);

  // Valid after the dialog is accepted.
  const std::vector<PaymentEntry>& bank_rows() const { return _result; }
  bool split() const { return _result.size() > 1; }

  void add_row(long long bank_id = 0, double amount = 0);
  void remove_current_row();
  void settle_in_full();
  std::vector<PaymentEntry> collected() const;

 private:
  void _update_summary();

  std::vector<Account> _banks;
  double _grand_total;
  std::vector<PaymentEntry> _result;
  QTableWidget* _table = nullptr;
  QLabel* _summary = nullptr;
};

}  // namespace kova
