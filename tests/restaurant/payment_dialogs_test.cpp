// The payment confirmation and the offline bills list, drawn offscreen (saved to
// KOVA_SCREENSHOT_DIR when set).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "restaurant/offline_bills_dialog.h"
#include "restaurant/settlement_dialog.h"

using kova::Json;
using namespace kova::restaurant;

namespace {

// An unset variable reads as empty, and then nothing is drawn. The folder must already exist,
// because saving does not create it, and a failed save does not fail the test.
void save_shot(QWidget& w, const char* name) {
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (!out.isEmpty()) w.grab().save(QString::fromUtf8(out) + "/" + name);
}

}  // namespace

TEST(PaymentDialogs, ConfirmShowsTheSummaryAndReturnSavesWithoutPrinting) {
  SettlementDialog dialog({{"grand_total", 1148.40}}, {{"received_amount", 1200.0},
                                                       {"due_amount", 0.0},
                                                       {"change_amount", 51.60},
                                                       {"bank_name", "Cash"}});
  dialog.show();
  // Lets the shown dialog handle its pending layout and paint events before it is grabbed.
  QApplication::processEvents();
  save_shot(dialog, "restaurant_settlement_dialog.png");
  EXPECT_EQ(dialog.windowTitle(), "Confirm Payment");
  // The whole text is compared, so the padding after each label is part of what is checked.
  const QString summary = dialog.findChild<QLabel*>("restaurantPaymentSummary")->text();
  EXPECT_EQ(summary,
            "Net Total:   Rs 1,148.40\nReceived:    Rs 1,200.00\nDue:         Rs 0.00\n"
            "Change:      Rs 51.60\nAccount:     Cash");
  // The key goes to the dialog itself and not to a button, so this checks what Return does when
  // the cashier has chosen nothing else.
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.choice(), SettlementDialog::SAVE_ONLY);

  // Here the total comes under net_total instead of grand_total, and the payment is empty, so the
  // account line has to fall back to a dash.
  SettlementDialog second({{"net_total", 10}}, Json::object());
  // "&&" is one shown ampersand, not a keyboard mnemonic.
  EXPECT_EQ(second.findChild<QPushButton*>("restaurantPaidButton")->text(), "Save && Print");
  // click() runs its handlers at once, so this dialog need not be shown.
  second.findChild<QPushButton*>("restaurantPaidButton")->click();
  EXPECT_EQ(second.choice(), SettlementDialog::SAVE_AND_PRINT);
  EXPECT_TRUE(
      second.findChild<QLabel*>("restaurantPaymentSummary")->text().endsWith("Account:     -"));
}

TEST(PaymentDialogs, OfflineBillsListEachWaitingBill) {
  const std::string R = "0123456789abcdef0123456789abcdef";
  // The two bills differ in shape: one has customer_name and a nested totals.grand_total, the
  // other a table name inside header and a bare net_total.
  const std::vector<Json> snaps = {
      {{"local_ref", R},
       {"order_no", 0},
       {"order_type", "TAKEAWAY"},
       {"sync_status", "pending"},
       {"payload",
        {{"customer_name", "Ali Raza"},
         {"totals", {{"grand_total", 1250.5}}},
         {"items", Json::array()}}}},
      {{"local_ref", "ffff"},
       {"order_no", 57},
       {"order_type", "DINING"},
       {"sync_status", "unknown"},
       {"payload", {{"header", {{"table_name", "T4"}}}, {"net_total", 300}}}},
  };
  // The reference is cut to its first 16 characters, and order number 0 shows as a blank cell
  // because the server has not numbered the bill.
  EXPECT_EQ(offline_bill_cells(snaps[0]),
            (std::vector<QString>{"0123456789abcdef", "", "TAKEAWAY", "Ali Raza", "1,250.50",
                                  "pending"}));
  // A short reference stays whole, and the table name fills the column where the first bill shows
  // its customer.
  EXPECT_EQ(offline_bill_cells(snaps[1]),
            (std::vector<QString>{"ffff", "57", "DINING", "T4", "300.00", "unknown"}));
  OfflineBillsDialog dialog(snaps);
  Json opened;
  QObject::connect(&dialog, &OfflineBillsDialog::bill_opened, [&](const Json& p) { opened = p; });
  dialog.show();
  QApplication::processEvents();
  save_shot(dialog, "restaurant_offline_bills.png");
  // No row is selected here, so Return opens the first bill only if the dialog has already made it
  // current.
  dialog.table()->setFocus();
  QTest::keyClick(dialog.table(), Qt::Key_Return);
  // The stored payload has none of these three keys. They are filled in from the snapshot around
  // it, with client_ref taken from local_ref, so the opened bill keeps its identity.
  EXPECT_EQ(opened["local_ref"], R);
  EXPECT_EQ(opened["client_ref"], R);
  EXPECT_EQ(opened["order_no"], 0);
}
