/*
 * Builds a fixed-width modal dialog from two JSON maps and remembers which button closed it. The
 * constructor turns the amounts into one block of text, then wires the buttons: the two saving
 * ones set _choice and accept, while Cancel only rejects and so leaves the initial CANCELLED. The
 * caller reads choice() after the dialog closes. The settlement itself is not carried out here.
 */
#include "restaurant/settlement_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "restaurant/settlement.h"
#include "rules/num.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

// The checks come before the lookup because operator[] on a const Json needs a key that exists. A
// missing or null amount counts as 0, so a partial payment map still gives a full summary.
double amount_of(const Json& map, const char* key) {
  return map.is_object() && map.contains(key) && !map[key].is_null() ? _num(map[key]) : 0.0;
}

// Pads the label to 13 columns so the values line up: "Net Total:" has 10 characters and gets 3
// spaces. This depends on the monospace font set on the summary label.
QString line(const QString& label, const std::string& value) {
  return label.leftJustified(13, ' ') + to_qt(value);
}

}  // namespace

SettlementDialog::SettlementDialog(const Json& totals, const Json& payment, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Confirm Payment");
  setModal(true);
  setFixedWidth(390);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 16, 18, 16);
  lay->setSpacing(10);
  auto* heading = new QLabel("Confirm Restaurant Payment", this);
  heading->setObjectName("restaurantPaymentHeading");
  heading->setStyleSheet("font-size: 15px; font-weight: 700;");
  lay->addWidget(heading);

  // A grand total that is present wins even when it is 0; net_total is used only when grand_total
  // is absent or null.
  const bool has_grand =
      totals.is_object() && totals.contains("grand_total") && !totals["grand_total"].is_null();
  const double net = has_grand ? amount_of(totals, "grand_total") : amount_of(totals, "net_total");
  std::string account =
      payment.is_object() && payment.contains("bank_name") && payment["bank_name"].is_string()
          ? trim(payment["bank_name"].get<std::string>())
          : "";
  if (account.empty()) account = "-";
  const QStringList lines = {line("Net Total:", rupees(net)),
                             line("Received:", rupees(amount_of(payment, "received_amount"))),
                             line("Due:", rupees(amount_of(payment, "due_amount"))),
                             line("Change:", rupees(amount_of(payment, "change_amount"))),
                             line("Account:", account)};
  auto* summary = new QLabel(lines.join('\n'), this);
  summary->setObjectName("restaurantPaymentSummary");
  summary->setStyleSheet(
      "QLabel { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 6px; padding: 10px; "
      "font-size: 11pt; font-family: monospace; }");
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lay->addWidget(summary);

  auto* buttons = new QHBoxLayout();
  auto* cancel = new QPushButton("Cancel", this);
  auto* save_only = new QPushButton("Save Only", this);
  auto* save_print = new QPushButton("Save & Print", this);
  save_print->setObjectName("restaurantPaidButton");
  // Buttons in a dialog are auto-default, so a focused one would take Return for itself. Turning
  // that off here leaves Return with Save Only.
  cancel->setAutoDefault(false);
  save_print->setAutoDefault(false);
  save_only->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  buttons->addWidget(save_only);
  buttons->addWidget(save_print);
  lay->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_only, &QPushButton::clicked, this, [this] {
    // Set before accept(), because accept() closes the dialog and its listeners may read choice()
    // at once.
    _choice = SAVE_ONLY;
    accept();
  });
  connect(save_print, &QPushButton::clicked, this, [this] {
    _choice = SAVE_AND_PRINT;
    accept();
  });
  save_only->setFocus();
}

}  // namespace kova::restaurant
