// The number boxes of the sale screen and its payment dialogs write and read figures as the
// labels and the receipt do (comma thousands, a point before the decimals), also on a
// machine whose language writes numbers another way.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>

#include "rules/number_format.h"
#include "sale_flow_fixture.h"
#include "ui/qt_text.h"
#include "ui/sale/checkout_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/payment_dialog.h"
#include "ui/sale/sale_footer.h"

namespace kova::test {
namespace {

class SaleNumberBoxes : public SaleFlowTest {
 protected:
  void SetUp() override {
    // A German machine writes 1.234,50.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SaleFlowTest::SetUp();
  }
  void TearDown() override {
    SaleFlowTest::TearDown();
    QLocale::setDefault(_machine);
  }

 private:
  QLocale _machine;
};

TEST_F(SaleNumberBoxes, MoneyBoxesReadAsTheReceiptWhateverTheMachineLanguage) {
  open_window(3.0);
  add_codes({"P101", "P102"});
  SaleFooter* f = window->parts().footer;
  for (QDoubleSpinBox* box : {f->discount, f->transport, f->other, f->received}) {
    box->setValue(1234.5);
    EXPECT_EQ(box->text(), to_qt(format_amount(1234.5))) << box->objectName().toStdString();
    box->setValue(0);
  }
  // Forty paisa over the bill: the balance reads 0, as the receipt's change of 0.40 says.
  f->received->setValue(static_cast<double>(window->invoice().totals.grand_total) + 0.4);
  settle();
  EXPECT_EQ(f->balance->text(), "0");
  f->received->setValue(0);

  // Typed by keys into the checkout's received field: the point is the decimal point.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_End);
  settle();
  auto* checkout = qobject_cast<CheckoutDialog*>(modal());
  ASSERT_NE(checkout, nullptr);
  QWidget* received = QApplication::focusWidget();
  ASSERT_NE(qobject_cast<QDoubleSpinBox*>(received), nullptr);
  QTest::keyClicks(received, "12345.5");
  EXPECT_DOUBLE_EQ(checkout->received_amount(), 12345.5);
  EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(received)->value(), 12345.5);
  checkout->reject();
  settle();

  QTest::keyClick(window->parts().entry->scan, Qt::Key_F8);
  settle();
  auto* split = qobject_cast<PaymentDialog*>(modal());
  ASSERT_NE(split, nullptr);
  const auto boxes = split->findChildren<QDoubleSpinBox*>();
  ASSERT_FALSE(boxes.isEmpty());
  boxes.front()->setValue(2500.75);
  EXPECT_EQ(boxes.front()->text(), to_qt(format_amount(2500.75)));
  split->reject();
  settle();
}

}  // namespace
}  // namespace kova::test
