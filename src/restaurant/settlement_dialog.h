#pragma once
// The window that confirms a restaurant payment before it is settled: the net total,
// what was received, what stays due, the change and the account, then Cancel, Save Only
// (the default, so Return settles without printing) or Save & Print.
#include <QDialog>

#include "rules/json.h"

namespace kova::restaurant {

class SettlementDialog : public QDialog {
  Q_OBJECT
 public:
  enum Choice { CANCELLED = 0, SAVE_ONLY = 1, SAVE_AND_PRINT = 2 };

  SettlementDialog(const Json& totals, const Json& payment, QWidget* parent = nullptr);
  Choice choice() const { return _choice; }

 private:
  Choice _choice = CANCELLED;
};

}  // namespace kova::restaurant
