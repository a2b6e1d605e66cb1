/*
 * Checks the checkout and split-payment rules at two levels. The free functions get plain numbers
 * and are compared with figures worked out by hand. The dialogs are then built with fixed amounts
 * and driven through their child widgets, found by type or object name, with no sale window or
 * server behind them. They are not run modally, so each outcome is read from result() and the
 * getters after a click, a key or try_accept().
 */
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "ui/sale/checkout_dialog.h"
#include "ui/sale/payment_dialog.h"
#include "ui/sale/payment_math.h"

namespace kova {
namespace {

// Tax is a percentage taken after the charges are added and the discount removed. In the third
// row, 1000 + 50 + 25 - 100 = 975, and 10 percent more gives 1072.5, which rounds to the even
// 1072; 2000 received then leaves 928 change. A negative sum bills 0, and short money gives change
// 0, not a negative figure.
TEST(CheckoutFigures, PayableChangeAndStatusFollowTheInvoiceRule) {
  struct Case {
    double sub, transport, other, tax, discount, received;
    long long bill;
    double change;
    bool ready;
    const char* status;
  };
  const Case cases[] = {
      {1000.5, 0, 0, 0, 0, 1000, 1000, 0, true,
       "Ready \xE2\x80\x94 press Enter to save"},  // ties go to even
      {1000, 0, 0, 0, 0, 999, 1000, 0, false, "Need 1.00 more"},
      {1000, 50, 25, 10, 100, 2000, 1072, 928, true,
       "Ready \xE2\x80\x94 press Enter to save"},  // 1072.5 to even
      {-20, 0, 0, 0, 0, 0, 0, 0, true, "Ready \xE2\x80\x94 press Enter to save"},
      {12345.67, 0, 0, 0, 0, 0, 12346, 0, false, "Need 12,346.00 more"},
  };
  for (const Case& c : cases) {
    const CheckoutFigures f =
        checkout_figures(c.sub, c.transport, c.other, c.tax, c.discount, c.received);
    SCOPED_TRACE(c.sub);
    EXPECT_EQ(f.bill_amount, c.bill);
    EXPECT_DOUBLE_EQ(f.change_amount, c.change);
    EXPECT_EQ(f.ready, c.ready);
    EXPECT_EQ(f.status, c.status);
  }
}

TEST(CheckoutDialog, DiscountFieldsFillEachOtherAndShortMoneyBlocksSaving) {
  CheckoutDialog dialog(1000, 0, 0, 0, 100, 0);
  auto spins = dialog.findChildren<QDoubleSpinBox*>();
  // The boxes are told apart only by their order as children of the dialog, so a spin box added or
  // moved there changes what these indexes mean.
  ASSERT_EQ(spins.size(), 3);
  QDoubleSpinBox* percent = spins[0];
  QDoubleSpinBox* amount = spins[1];
  QDoubleSpinBox* received = spins[2];
  // The discount of 100 passed to the constructor on a sub total of 1000 already shows as 10
  // percent.
  EXPECT_DOUBLE_EQ(percent->value(), 10.0);
  percent->setValue(5);
  EXPECT_DOUBLE_EQ(amount->value(), 50.0);
  // The amount is cut to 1000 first, and the percent follows the cut value, so it reads 100 and
  // not 500.
  amount->setValue(5000);  // never above the sub total
  EXPECT_DOUBLE_EQ(amount->value(), 1000.0);
  EXPECT_DOUBLE_EQ(percent->value(), 100.0);
  // Clears the discount so that the bill is the full 1000 again for the checks below.
  amount->setValue(0);

  QPushButton* save = dialog.findChild<QPushButton*>("primary");
  received->setValue(999);
  EXPECT_FALSE(save->isEnabled());
  QLabel* status = nullptr;
  for (QLabel* l : dialog.findChildren<QLabel*>())
    if (l->objectName() == "checkoutStatus") status = l;
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "Need 1.00 more");
  // Called directly because the disabled button cannot be clicked. A fresh QDialog already reports
  // Rejected, so the changed status text is what shows that the attempt was refused.
  dialog.try_accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(status->text(), "Received amount must be at least 1,000.00");
  received->setValue(1000);
  EXPECT_TRUE(save->isEnabled());
  dialog.try_accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(dialog.change_amount(), 0.0);
  EXPECT_EQ(dialog.bill_amount(), 1000);
}

TEST(CheckoutDialog, UpAndDownWalkTheFieldsAndEnterInReceivedAccepts) {
  CheckoutDialog dialog(500, 0, 0, 0, 0, 600);
  dialog.show();
  // Lets the event loop run so that the shown dialog can take focus.
  QTest::qWait(10);
  auto spins = dialog.findChildren<QDoubleSpinBox*>();
  EXPECT_EQ(QApplication::focusWidget(), spins[2]);
  QTest::keyClick(spins[2], Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), spins[1]);
  QTest::keyClick(spins[1], Qt::Key_Up);
  QTest::keyClick(spins[0], Qt::Key_Up);  // stays on the first
  EXPECT_EQ(QApplication::focusWidget(), spins[0]);
  QTest::keyClick(spins[0], Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), spins[1]);
  QTest::keyClick(spins[1], Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), spins[2]);
  QTest::keyClick(spins[2], Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The 600 received came in through the constructor: 600 - 500 = 100.
  EXPECT_DOUBLE_EQ(dialog.change_amount(), 100.0);
}

TEST(SplitPayment, SummaryAndSettleInFull) {
  const SplitSummary covered = split_summary(1000, {{1, 600}, {2, 400}});
  EXPECT_TRUE(covered.covered);
  EXPECT_EQ(covered.text, "Received 1,000     Balance 0");
  EXPECT_FALSE(split_summary(1000, {{1, 600}}).covered);
  // A shortfall of 0.40 still counts as covered.
  EXPECT_TRUE(split_summary(1000, {{1, 999.6}}).covered);
  EXPECT_DOUBLE_EQ(settle_remaining(1000, {{1, 700}}), 300.0);
  // An overpayment of 200 leaves 0 to settle, never -200.
  EXPECT_DOUBLE_EQ(settle_remaining(1000, {{1, 1200}}), 0.0);
  // Rows with neither an amount nor an account are left out; amounts keep 2 places.
  const auto kept = collect_entries({{0, 0}, {3, 0}, {0, 12.345}});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].bank_id, 3);
  EXPECT_DOUBLE_EQ(kept[1].amount, 12.35);
}

TEST(PaymentDialog, OpensWithOneEmptyRowAndApplyingNothingIsNotASplit) {
  const std::vector<Account> banks = {{1, "Cash in Hand"}, {2, "Meezan Bank"}};
  PaymentDialog dialog(banks, 1000);
  auto* table = dialog.findChild<QTableWidget*>("paymentTable");
  ASSERT_EQ(table->rowCount(), 1);
  dialog.findChild<QPushButton*>("primary")->click();
  // An accepted dialog does not by itself mean a split: the untouched row is dropped and split()
  // stays false.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.bank_rows().empty());
  EXPECT_FALSE(dialog.split());

  PaymentDialog settle(banks, 1000, {{1, 700}});
  settle.settle_in_full();
  const auto rows = settle.collected();
  ASSERT_EQ(rows.size(), 1u);
  // The missing 300 goes into the existing row of 700; no second row is added.
  EXPECT_DOUBLE_EQ(rows[0].amount, 1000.0);

  PaymentDialog two(banks, 1000, {{1, 600}, {2, 400}});
  auto* summary = two.findChild<QLabel*>("paymentSummary");
  EXPECT_EQ(summary->text(), "Received 1,000     Balance 0");
  EXPECT_TRUE(summary->property("covered").toBool());
  two.findChild<QPushButton*>("primary")->click();
  EXPECT_TRUE(two.split());
}

}  // namespace
}  // namespace kova
