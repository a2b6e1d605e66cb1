// Renders the sale screen and its payment dialogs for review when KOVA_SCREENSHOT_DIR is set.
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "printing/drawn_receipt.h"
#include "printing/receipt_data.h"
#include "sale_window_fixture.h"
#include "ui/sale/checkout_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/invoice_grid_delegate.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/payment_dialog.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/theme.h"

namespace kova::test {
namespace {

using SaleScreens = SaleWindowTest;

// Walks one window per size through its main states and writes a picture of each. Most steps have
// no checks beyond the file being written, so the pictures are there to be looked at.
TEST_F(SaleScreens, Screenshots) {
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "set KOVA_SCREENSHOT_DIR to write screenshots";
  // Styles the whole application, not one window, which is why the style sheet is emptied again at
  // the end.
  theme::apply(*qApp);
  const std::vector<std::string> ten = {"P101", "P102", "P103", "P104", "P105",
                                        "P106", "P107", "P108", "P109", "P110"};
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1366, 768}, {1024, 768}}) {
    const QString size = QString("%1x%2").arg(w).arg(h);
    // Settles first so that pending layout and focus changes are in the picture. The size is part
    // of the name, as in sale_empty_1366x768.png, so the two rounds do not overwrite each other.
    auto shot = [&](QWidget* widget, const char* name) {
      settle();
      EXPECT_TRUE(
          widget->grab().save(QDir(out).filePath(QString("sale_%1_%2.png").arg(name, size))));
    };
    open_window(server->url(), w, h);
    shot(window.get(), "empty");

    add_codes(ten);
    // Rows count from zero, so this flashes the second line; the shot follows at once to catch it.
    window->parts().delegate->flash_row(1);
    shot(window.get(), "ten_lines");

    QTest::keyClick(window->parts().entry->scan, Qt::Key_End);
    settle();
    if (auto* checkout = qobject_cast<CheckoutDialog*>(modal())) {
      shot(checkout, "checkout");
      // Closed without completing the sale, so the same ten lines serve for the split payment
      // next.
      checkout->reject();
    }
    settle();

    QTest::keyClick(window->parts().entry->scan, Qt::Key_F8);
    settle();
    if (auto* split = qobject_cast<PaymentDialog*>(modal())) {
      auto* table = split->findChild<QTableWidget*>("paymentTable");
      // Row 0 takes the second entry of the list with 500, a second row is added at zero, and
      // settle_in_full then spreads the bill over the rows.
      qobject_cast<QComboBox*>(table->cellWidget(0, 0))->setCurrentIndex(1);
      qobject_cast<QDoubleSpinBox*>(table->cellWidget(0, 1))->setValue(500);
      split->add_row(2, 0);
      split->settle_in_full();
      shot(split, "split_dialog");
      split->findChild<QPushButton*>("primary")->click();
    }
    settle();
    // No sale is saved here, so the last-invoice line is filled by hand from the figures on
    // screen.
    window->show_last_invoice("1001", static_cast<double>(window->invoice().totals.grand_total),
                              window->invoice().total_received());
    shot(window.get(), "split_payment");

    // Large money in the footer, a long last-invoice line and the current row picked.
    window->new_invoice();
    add_codes({"P101", "P102", "P103"});
    window->parts().footer->received->setValue(2400000);
    window->apply_header();
    window->show_last_invoice("100234", static_cast<double>(window->invoice().totals.grand_total),
                              window->invoice().total_received());
    window->parts().table->setFocus();
    // Row index 1 is the second of the three lines.
    window->parts().table->setCurrentIndex(window->grid_model().index(1, 0));
    shot(window.get(), "large_money");
    // The receipt of this sale as drawn for a driver printer.
    window->parts().footer->received->setValue(30000);
    // Drawn from the document on screen through its payload, with the bank list, session, settings
    // and shop a printed receipt uses.
    const QImage receipt = render_receipt_image(
        receipt_copy(SaleScreenProbe::document(*window).to_payload(), repo->banks(), false),
        client->session_info(), repo->settings(), repo->shop(), std::string());
    EXPECT_TRUE(receipt.save(QDir(out).filePath(QString("sale_receipt_%1.png").arg(size))));

    window->new_invoice();
    // Chosen by its data, not by its place in the list, so a new order of the types does not break
    // the shot.
    window->parts().header->sale_type->setCurrentIndex(
        window->parts().header->sale_type->findData("cash_return"));
    window->parts().header->reference->setText("1001");
    add_codes({"P101", "P103", "P105"});
    shot(window.get(), "return");
    // The window must go before the next round: open_window replaces the client and the
    // repository, which this window still refers to.
    window.reset();
  }
  qApp->setStyleSheet("");
}

}  // namespace
}  // namespace kova::test
