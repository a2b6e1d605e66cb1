// A cashier's corrections and payments on the sale screen against the demo server: a scan
// after any cell edit still lands, returns never trip the stock question, a customer
// picked on a cash sale switches the type aloud and only for that invoice, and the receipt
// prints the same money the screen shows.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <cmath>

#include "printing/escpos_text_view.h"
#include "printing/receipt_builder.h"
#include "printing/receipt_data.h"
#include "rules/number_format.h"
#include "sale_window_fixture.h"
#include "support/sale_screen_probe.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"

namespace kova::test {
namespace {

class SaleCashierFlow : public SaleWindowTest {
 protected:
  QString status() const { return window->statusBar()->currentMessage(); }
  // Opens the first line's cell in `column` by keys: Down from the barcode box, then Right.
  void open_cell(const std::string& column) {
    window->focus_scan();
    QTest::keyClick(window->parts().entry->scan, Qt::Key_Down);
    settle();
    const int wanted = window->grid_model().column_index(column);
    ASSERT_GE(wanted, 0) << column;
    for (int step = 0; step < 10 && window->parts().table->currentIndex().column() != wanted;
         ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
      settle();
    }
    ASSERT_EQ(window->parts().table->currentIndex().column(), wanted) << column;
    ASSERT_TRUE(window->parts().table->editing());
  }
  // What a scanner does: the code and Enter into whatever has the focus.
  void scan_into_focus(const char* code) {
    for (const char* c = code; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
};

TEST_F(SaleCashierFlow, AScanAfterAnyCellEditAddsTheLine) {
  open_window(server->url());
  for (const char* column : {"qty", "price", "disc", "to"}) {
    for (const bool pressed_enter : {true, false}) {
      SCOPED_TRACE(std::string(column) +
                   (pressed_enter ? ", edit ended with Enter" : ", left open"));
      window->new_invoice();
      add_codes({"P101"});
      open_cell(column);
      const double before =
          window->grid_model()
              .data(window->grid_model().index(0, window->grid_model().column_index(column)),
                    Qt::EditRole)
              .toDouble();
      QTest::keyClicks(QApplication::focusWidget(), "2");
      if (pressed_enter) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->scan);
      }
      scan_into_focus("P103");
      ASSERT_TRUE(wait_for([&] { return window->invoice().rows.size() == 2; }));
      EXPECT_EQ(window->invoice().rows[0].code, "P103");
      const double after =
          window->grid_model()
              .data(window->grid_model().index(1, window->grid_model().column_index(column)),
                    Qt::EditRole)
              .toDouble();
      if (!pressed_enter) {
        // The scan came into the open cell: the line was added and the cell kept its value.
        EXPECT_DOUBLE_EQ(after, before);
      } else {
        EXPECT_DOUBLE_EQ(after, 2);
      }
      EXPECT_EQ(window->parts().entry->scan->text(), "");
    }
  }
}

TEST_F(SaleCashierFlow, AReturnLineNeverRaisesTheStockQuestionAndANoSaysNotSaved) {
  open_window(server->url());
  add_codes({"P101"});
  QTest::keyClicks(window->parts().entry->scan, "rP102");
  QTest::keyClick(window->parts().entry->scan, Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return window->invoice().rows.size() == 2; }));
  InvoiceRow& returned = SaleScreenProbe::document(*window).rows[0];
  ASSERT_LT(returned.qty, 0);
  returned.stock_known = true;
  returned.present_stock = -32;  // the shop sold more than it counted
  SaleScreenProbe::document(*window).rows[1].present_stock =
      100;  // the sale line is well within its stock
  SaleScreenProbe::model(*window).refresh();
  EXPECT_TRUE(window->invoice().warnings().empty())
      << (window->invoice().warnings().empty() ? "" : window->invoice().warnings()[0]);
  QTest::mouseClick(window->parts().footer->save, Qt::LeftButton);
  settle();
  EXPECT_EQ(qobject_cast<QMessageBox*>(modal()), nullptr) << "a question was asked";
  ASSERT_TRUE(wait_for([&] { return status().contains(" saved."); })) << status().toStdString();

  // Its receipt has gone to the printer before the next sale starts.
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  settle();

  // A sale beyond stock asks; No leaves the invoice and says it was not saved.
  add_codes({"P101"});
  SaleScreenProbe::document(*window).rows[0].stock_known = true;
  SaleScreenProbe::document(*window).rows[0].present_stock = 0;
  SaleScreenProbe::model(*window).refresh();
  QTest::mouseClick(window->parts().footer->save, Qt::LeftButton);
  settle();
  auto* box = qobject_cast<QMessageBox*>(modal());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains("in stock"));
  QTest::keyClick(box, Qt::Key_Return);  // No is the default
  settle();
  EXPECT_EQ(modal(), nullptr);
  EXPECT_TRUE(status().startsWith("Not saved")) << status().toStdString();
  EXPECT_EQ(window->invoice().rows.size(), 1u);
}

TEST_F(SaleCashierFlow, ACustomerOnACashSaleSwitchesToCreditAloudForThatInvoiceOnly) {
  open_window(server->url());
  QComboBox* type = window->parts().header->sale_type;
  ASSERT_EQ(type->currentData().toString(), "cash");
  window->apply_customer({{"id", 3}, {"name", "Bilal Traders"}, {"balance", 1200}});
  EXPECT_EQ(type->currentData().toString(), "credit");
  EXPECT_TRUE(status().contains("switched to Credit")) << status().toStdString();
  EXPECT_TRUE(status().contains("Bilal Traders"));
  window->new_invoice();
  EXPECT_EQ(type->currentData().toString(), "cash");
  EXPECT_EQ(window->invoice().saletype, "cash");
  // A type the cashier chose stays: after a return the next invoice is a return again.
  type->setCurrentIndex(type->findData("cash_return"));
  window->new_invoice();
  EXPECT_EQ(window->invoice().saletype, "cash_return");
}

// One table of money: the receipt prints the figures the screen shows, to the paisa.
TEST_F(SaleCashierFlow, TheReceiptPrintsTheMoneyTheScreenShows) {
  open_window(server->url());
  struct Case {
    const char* what;
    std::vector<double> prices;  // one line each, quantity 1
    const char* saletype;
    double received;                                  // paid in cash, when not split
    std::vector<std::pair<long long, double>> split;  // bank id, amount
  } const cases[] = {
      {"change from .50", {1249.50}, "cash", 1500, {}},
      {"exact .37 and .62", {812.37, 100.62}, "cash", 913, {}},
      {"cash short by a part", {2400.50, 0.37}, "cash", 2000, {}},
      {"split tenders, change", {1000.62, 499.37}, "cash", 0, {{1, 1000}, {2, 600}}},
      {"credit paid in part by two accounts",
       {39530.50, 0.62},
       "credit",
       0,
       {{1, 20000}, {2, 10000}}},
  };
  auto amount_after = [](const std::string& text, const QString& label) -> QString {
    const QRegularExpression row("^\\**" + QRegularExpression::escape(label) + " +([0-9,.]+)\\**$");
    for (const QString& line : QString::fromStdString(text).split('\n')) {
      const auto m = row.match(line.trimmed().remove(QString::fromUtf8("\xE2\x96\x90 ")));
      if (m.hasMatch()) return m.captured(1);
    }
    return "<none>";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window->new_invoice();
    window->parts().header->sale_type->setCurrentIndex(
        window->parts().header->sale_type->findData(c.saletype));
    std::vector<std::string> codes = {"P101", "P102", "P103"};
    codes.resize(c.prices.size());
    add_codes(codes);
    for (std::size_t i = 0; i < c.prices.size(); ++i) {
      SaleScreenProbe::document(*window).rows[i].qty = 1;
      SaleScreenProbe::document(*window).rows[i].price = c.prices[i];
      SaleScreenProbe::document(*window).rows[i].disc =
          SaleScreenProbe::document(*window).rows[i].to = 0;
      SaleScreenProbe::document(*window).rows[i].price_edited = true;
    }
    SaleScreenProbe::model(*window).refresh();
    if (c.split.empty()) {
      window->parts().footer->received->setValue(c.received);
    } else {
      SaleScreenProbe::document(*window).split_payment = true;
      SaleScreenProbe::document(*window).bank_rows = Json::array();
      for (const auto& [bank, amount] : c.split)
        SaleScreenProbe::document(*window).bank_rows.push_back(
            {{"bank_id", bank}, {"amount", amount}});
      SaleScreenProbe::push_header(*window);
    }
    const Json payload = SaleScreenProbe::document(*window).to_payload();
    const std::string text = escpos_text_view(
        build_receipt(receipt_copy(payload, repo->banks(), false), nullptr, nullptr, 48, ""));
    const double grand = static_cast<double>(window->invoice().totals.grand_total);
    const double due = window->invoice().balance_due();
    // The screen, and the same figures on paper.
    EXPECT_EQ(amount_after(text, "Sub Total"), window->parts().footer->sub_total->text()) << text;
    EXPECT_EQ(window->parts().footer->grand_total->text().toStdString(), format_grouped(grand, 0));
    EXPECT_EQ(amount_after(text, "GRAND TOTAL").toStdString(), format_grouped(grand, 2)) << text;
    EXPECT_EQ(amount_after(text, "Paid").toStdString(),
              format_grouped(window->invoice().total_received(), 2))
        << text;
    EXPECT_EQ(window->parts().footer->balance->text().toStdString(), format_grouped(due, 0));
    window->show_last_invoice("1", grand, window->invoice().total_received());
    const QString word = due > 0 ? "Balance" : "Change";
    EXPECT_TRUE(window->parts().footer->last_invoice->text().contains(word));
    EXPECT_EQ(amount_after(text, word).toStdString(), format_grouped(std::fabs(due), 2)) << text;
    for (const auto& [bank, amount] : c.split) {
      std::string name;
      for (const Account& b : repo->banks())
        if (b.id == bank) name = b.name;
      EXPECT_EQ(amount_after(text, QString::fromStdString(name)).toStdString(),
                format_grouped(amount, 2))
          << text;
    }
  }
}

}  // namespace
}  // namespace kova::test
