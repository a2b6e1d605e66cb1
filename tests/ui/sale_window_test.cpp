/*
 * Drives the sale window by keys, clicks and direct widget changes, then compares the invoice
 * document with what the header and footer show. Each test opens its own window through the
 * fixture and usually fills it with add_codes. After a key press it calls settle before looking
 * for a dialog or the focused widget, since these change through posted calls. The tests of saving
 * watch the save_requested signal and the message boxes, not the invoices on the server.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "rules/number_format.h"
#include "sale_window_fixture.h"
#include "ui/sale/checkout_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/payment_dialog.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"

namespace kova::test {
namespace {

using SaleWindow = SaleWindowTest;

// Runs the same round from three starting points. Escape must close the dialog and bring the focus
// to the barcode box each time, even when End was pressed in the grid or the footer.
TEST_F(SaleWindow, EndOpensCheckoutFromTheBarcodeBoxTheGridAndAFooterBox) {
  open_window(server->url());
  add_codes({"P101", "P102"});
  // Holds functions, not pointers, so that widgets of different types fit one list and each is
  // fetched when its turn comes.
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> places = {
      {"barcode box", [&] { return window->parts().entry->scan; }},
      {"grid", [&] { return window->parts().table; }},
      {"footer box", [&] { return window->parts().footer->transport; }},
  };
  for (const auto& [name, widget] : places) {
    SCOPED_TRACE(name);
    QWidget* target = widget();
    target->setFocus();
    settle();
    QTest::keyClick(target, Qt::Key_End);
    settle();
    auto* dialog = qobject_cast<CheckoutDialog*>(modal());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Complete invoice");
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_EQ(modal(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->scan);
  }
}

// The key goes to whatever has the focus inside the split dialog. The same dialog must stay on
// top, and the search of the window's children shows that no checkout was created behind it
// either.
TEST_F(SaleWindow, EndUnderAModalDialogDoesNothing) {
  open_window(server->url());
  add_codes({"P101"});
  QTest::keyClick(window->parts().entry->scan, Qt::Key_F8);
  settle();
  auto* split = qobject_cast<PaymentDialog*>(modal());
  ASSERT_NE(split, nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  settle();
  EXPECT_EQ(modal(), split);
  EXPECT_TRUE(window->findChildren<CheckoutDialog*>().isEmpty());
}

TEST_F(SaleWindow, EditingAQuantityOrRateRepricesTheLineAndTheFooterAtOnce) {
  open_window(server->url());
  add_codes({"P101"});
  // The starting price, from which the new rate is worked out further down.
  const double price = window->invoice().rows[0].price;
  // Down from the barcode box opens the first row's quantity.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_Down);
  settle();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
  // The typed digit must replace the old quantity: the result has to be 3, not 13.
  QTest::keyClicks(editor, "3");
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_DOUBLE_EQ(window->invoice().rows[0].qty, 3.0);
  const long long grand = window->invoice().totals.grand_total;
  EXPECT_GT(grand, 0);
  // The footer shows the total as grouped whole units, so the expected text is built with the same
  // formatter and no decimals.
  EXPECT_EQ(window->parts().footer->grand_total->text().toStdString(),
            format_grouped(static_cast<double>(grand), 0));
  EXPECT_EQ(window->parts().footer->count->text(),
            QString::fromUtf8("1 item(s) \xC2\xB7 3 unit(s)"));
  // Enter in the quantity hands the cursor back to the barcode box.
  EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->scan);

  // The rate: Down, Right to the Rate column, type a new price.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_Down);
  settle();
  const int rate_column = window->grid_model().column_index("price");
  // At most eight steps, so a cursor that stops moving fails the check below and does not loop for
  // ever.
  for (int step = 0; step < 8 && window->parts().table->currentIndex().column() != rate_column;
       ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    settle();
  }
  ASSERT_EQ(window->parts().table->currentIndex().column(), rate_column);
  editor = QApplication::focusWidget();
  // The price is cut to a whole number before 10 is added: 125.50 would be typed as 135, and 135
  // is what the line must then hold.
  QTest::keyClicks(editor, std::to_string(static_cast<int>(price) + 10).c_str());
  QTest::keyClick(editor,
                  Qt::Key_Up);  // commits, and Up from the first row goes to the barcode box
  settle();
  EXPECT_DOUBLE_EQ(window->invoice().rows[0].price, static_cast<int>(price) + 10);
  // The line records that its rate was set by hand.
  EXPECT_TRUE(window->invoice().rows[0].price_edited);
  EXPECT_GT(window->invoice().totals.grand_total, grand);
  EXPECT_EQ(window->parts().footer->grand_total->text().toStdString(),
            format_grouped(static_cast<double>(window->invoice().totals.grand_total), 0));
  EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->scan);
}

// A split payment takes over the footer: the received amount comes from the dialog's rows, so the
// box is read-only and the bank list disabled until a new invoice starts.
TEST_F(SaleWindow, SplitPaymentLocksTheReceivedBoxUntilTheNextInvoice) {
  open_window(server->url());
  add_codes({"P101", "P102"});
  // The bill, which the settled rows have to add up to.
  const double grand = static_cast<double>(window->invoice().totals.grand_total);
  QTest::keyClick(window->parts().entry->scan, Qt::Key_F8);
  settle();
  auto* dialog = qobject_cast<PaymentDialog*>(modal());
  ASSERT_NE(dialog, nullptr);
  auto* table = dialog->findChild<QTableWidget*>("paymentTable");
  ASSERT_NE(table, nullptr);
  // In each table row, column 0 holds the choice of bank and column 1 the amount.
  qobject_cast<QComboBox*>(table->cellWidget(0, 0))->setCurrentIndex(1);
  qobject_cast<QDoubleSpinBox*>(table->cellWidget(0, 1))->setValue(100);
  dialog->add_row(2, 0);
  dialog->settle_in_full();  // the rest lands on the first row
  dialog->findChild<QPushButton*>("primary")->click();
  settle();
  ASSERT_EQ(modal(), nullptr);

  EXPECT_TRUE(window->invoice().split_payment);
  EXPECT_TRUE(window->parts().footer->received->isReadOnly());
  EXPECT_FALSE(window->parts().footer->bank->isEnabled());
  // With 100 entered, a second row at zero and the rest settled, the box must show the whole bill.
  EXPECT_DOUBLE_EQ(window->parts().footer->received->value(), grand);
  EXPECT_EQ(window->parts().footer->split->text(), "Edit split");
  EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->scan);

  // The End-key checkout refuses a split invoice.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_End);
  settle();
  // End opens a message box in place of the checkout, so a second way of paying cannot overwrite
  // the split.
  auto* box = qobject_cast<QMessageBox*>(modal());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "Split payment active");
  box->accept();
  settle();

  window->new_invoice();
  // Starting a new invoice undoes the three changes: the box, the bank list and the button text.
  EXPECT_FALSE(window->parts().footer->received->isReadOnly());
  EXPECT_TRUE(window->parts().footer->bank->isEnabled());
  EXPECT_EQ(window->parts().footer->split->text(), "Split");
}

// The last-invoice line has to outlive the reset after a sale, so the cashier can still read the
// change, and give way once the next sale begins.
TEST_F(SaleWindow, LastInvoiceLabelStaysOnAnEmptyInvoiceAndGoesWithTheFirstLine) {
  open_window(server->url());
  add_codes({"P101"});
  // More than the bill, so that there is change for the label to show.
  window->parts().footer->received->setValue(5000);
  window->apply_header();
  window->show_last_invoice("1001", static_cast<double>(window->invoice().totals.grand_total),
                            window->invoice().total_received());
  window->new_invoice();
  QLabel* last = window->parts().footer->last_invoice;
  EXPECT_TRUE(last->isVisible());
  EXPECT_TRUE(last->text().startsWith("Last&nbsp;<b>#1001</b>"));
  EXPECT_TRUE(last->text().contains("Change"));
  // Applying the header of an empty invoice must not hide the label; only a line on the invoice
  // does.
  window->apply_header();
  EXPECT_TRUE(last->isVisible());
  add_codes({"P102"});
  EXPECT_FALSE(last->isVisible());
}

TEST_F(SaleWindow, ReturnTypesShowTheReferenceRowWhichReadsDigitsOnly) {
  open_window(server->url());
  QComboBox* types = window->parts().header->sale_type;
  // findData gives -1 for an unknown type, and selecting that would clear the list, so its
  // presence is checked first.
  ASSERT_GE(types->findData("cash_return"), 0);
  types->setCurrentIndex(types->findData("cash_return"));
  settle();
  EXPECT_TRUE(window->parts().header->return_row->isVisible());
  EXPECT_EQ(window->parts().footer->save->text(), "Save Return   Ctrl+S");
  // The whole text must be one whole number: "12a" and "1.5" give 0 and not 12 or 1. Spaces around
  // it and a leading plus are accepted, and an empty box gives 0, which stands for no reference.
  for (const auto& [typed, expected] : std::vector<std::pair<const char*, long long>>{
           {"12a", 0}, {"12", 12}, {" 77 ", 77}, {"", 0}, {"1.5", 0}, {"+9", 9}}) {
    window->parts().header->reference->setText(typed);
    EXPECT_EQ(window->invoice().ref_sale_invoice, expected) << typed;
  }
  // A fresh invoice keeps the type and forgets the walk-in customer.
  types->setCurrentIndex(types->findData("cash"));
  window->parts().header->customer->setText("Walk-in Ali");
  // Typing reaches the document at once, without a save.
  EXPECT_EQ(window->invoice().cash_customer_name, "Walk-in Ali");
  window->new_invoice();
  EXPECT_EQ(window->parts().header->customer->text(), "");
  EXPECT_EQ(window->invoice().cash_customer_name, "");
  EXPECT_EQ(window->parts().header->sale_type->currentData().toString(), "cash");
}

// Switching to credit empties the customer box but keeps the walk-in name in the document, so
// switching back to cash can show it again.
TEST_F(SaleWindow, CreditTypesAskForAnAccountCustomer) {
  open_window(server->url());
  QComboBox* types = window->parts().header->sale_type;
  window->parts().header->customer->setText("Walk-in Sara");
  types->setCurrentIndex(types->findData("credit"));
  settle();
  EXPECT_TRUE(window->parts().header->new_customer->isVisible());
  EXPECT_EQ(window->parts().header->customer->placeholderText(),
            QString::fromUtf8("Search customer\xE2\x80\xA6"));
  EXPECT_EQ(window->parts().header->customer->text(), "");
  EXPECT_EQ(window->invoice().cash_customer_name, "Walk-in Sara");
  // The cursor moves to the customer box, as a credit sale needs an account.
  EXPECT_EQ(QApplication::focusWidget(), window->parts().header->customer);
  types->setCurrentIndex(types->findData("cash"));
  settle();
  EXPECT_EQ(window->parts().header->customer->text(), "Walk-in Sara");
  EXPECT_FALSE(window->parts().header->new_customer->isVisible());
}

TEST_F(SaleWindow, CheckoutPutsTheDialogsFiguresIntoTheFooterAndAsksToSave) {
  open_window(server->url());
  add_codes({"P101"});
  int saves = 0;
  // The save starts at once and the form is reset after it: the figures are those the
  // invoice had when it went to be saved.
  double received_doc = -1, received_box = -1, balance = 1;
  // The slot copies the figures as the signal fires. The starting values -1, -1 and 1 cannot match
  // the expected ones, so a signal that never comes also fails the checks.
  QObject::connect(window.get(), &MainWindow::save_requested, [&] {
    ++saves;
    received_doc = window->invoice().received_amount;
    received_box = window->parts().footer->received->value();
    balance = window->invoice().balance_due();
  });
  QTest::keyClick(window->parts().entry->scan, Qt::Key_End);
  settle();
  auto* dialog = qobject_cast<CheckoutDialog*>(modal());
  ASSERT_NE(dialog, nullptr);
  const long long bill = window->invoice().totals.grand_total;
  QWidget* received = QApplication::focusWidget();
  ASSERT_NE(received, nullptr);
  // Pays 50 more than the bill: with a bill of 200, 250 is typed.
  QTest::keyClicks(received, std::to_string(bill + 50).c_str());
  QTest::keyClick(received, Qt::Key_Return);
  settle();
  // P101 sells beyond its stock: the save asks first.
  auto* confirm = qobject_cast<QMessageBox*>(modal());
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->windowTitle(), "Confirm");
  // Nothing is requested while the question is open; the signal follows only after Yes.
  EXPECT_EQ(saves, 0);
  confirm->button(QMessageBox::Yes)->click();
  settle();
  EXPECT_EQ(modal(), nullptr);
  EXPECT_EQ(saves, 1);
  EXPECT_DOUBLE_EQ(received_doc, static_cast<double>(bill + 50));
  EXPECT_DOUBLE_EQ(received_box, static_cast<double>(bill + 50));
  // A negative balance is change owed to the customer: the bill less the bill plus 50 gives -50.
  EXPECT_DOUBLE_EQ(balance, -50.0);
}

// The check comes before the signal: the box gives the reason and save_requested is not sent.
TEST_F(SaleWindow, AnEmptyInvoiceCannotBeSaved) {
  open_window(server->url());
  int saves = 0;
  QObject::connect(window.get(), &MainWindow::save_requested, [&] { ++saves; });
  window->parts().footer->save->click();
  settle();
  auto* box = qobject_cast<QMessageBox*>(modal());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "Cannot save");
  EXPECT_TRUE(box->text().contains("The invoice has no items."));
  EXPECT_EQ(saves, 0);
}

}  // namespace
}  // namespace kova::test
