#pragma once
// The footer card: invoice charges, the account and the money received, the balance and
// totals on the first line; remarks, split payment, print switch, counts, the last saved
// invoice and the invoice buttons on the second.
#include <QFrame>
#include <vector>

#include "core/list_records.h"
#include "rules/json.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kova {

class SaleFooter : public QFrame {
  Q_OBJECT
 public:
  explicit SaleFooter(QWidget* parent = nullptr);

  // The banks by name, valued by id.
  void fill_banks(const std::vector<Account>& banks);
  // Selects the account with this id, the first entry when it is not listed.
  void select_bank(long long bank_id);
  void set_return_look(bool is_return);
  // Below this width the captions of the first line sit above their boxes.
  static constexpr int STACKED_BELOW_PX = 1180;
  // The width the footer asks for at least: the stacked first line fits in it, so the
  // window may narrow to 1024 px and the footer then stacks.
  static constexpr int NARROWEST_PX = 760;
  QSize minimumSizeHint() const override;

  QDoubleSpinBox* discount = nullptr;
  QDoubleSpinBox* transport = nullptr;
  QDoubleSpinBox* other = nullptr;
  QDoubleSpinBox* tax = nullptr;
  QComboBox* bank = nullptr;
  QDoubleSpinBox* received = nullptr;
  QLabel* balance = nullptr;
  QLabel* sub_total = nullptr;
  QLabel* grand_total = nullptr;
  QLineEdit* remarks = nullptr;
  QPushButton* split = nullptr;
  QCheckBox* print = nullptr;
  QLabel* count = nullptr;
  QLabel* last_invoice = nullptr;
  QPushButton* new_invoice = nullptr;
  QPushButton* park = nullptr;
  QPushButton* parked = nullptr;
  QPushButton* open = nullptr;
  QPushButton* save = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _add_field(QBoxLayout* line, const QString& caption, QWidget* field,
                  const char* caption_name = "compactLabel");

  std::vector<QBoxLayout*> _fields;
};

}  // namespace kova
