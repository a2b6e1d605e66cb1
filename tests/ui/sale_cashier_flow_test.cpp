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
    QTest::keyClick(window->entry->scan, Qt::Key_Down);
    settle();
    const int wanted = window->model.column_index(column);
    ASSERT_GE(wanted, 0) << column;
    for (int step = 0; step < 10 && window->table->currentIndex().column() != wanted; ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
      settle();
    }
    ASSERT_EQ(window->table->currentIndex().column(), wanted) << column;
    ASSERT_TRUE(window->table->editing());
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
          window->model
              .data(window->model.index(0, window->model.column_index(column)), Qt::EditRole)
              .toDouble();
      QTest::keyClicks(QApplication::focusWidget(), "2");
      if (pressed_enter) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), window->entry->scan);
      }
      scan_into_focus("P103");
      ASSERT_TRUE(wait_for([&] { return window->document.rows.size() == 2; }));
      EXPECT_EQ(window->document.rows[0].code, "P103");
      const double after =
          window->model
              .data(window->model.index(1, window->model.column_index(column)), Qt::EditRole)
              .toDouble();
      if (!pressed_enter) {
        // The scan came into the open cell: the line was added and the cell kept its value.
        EXPECT_DOUBLE_EQ(after, before);
      } else {
        EXPECT_DOUBLE_EQ(after, 2);
      }
      EXPECT_EQ(window->entry->scan->text(), "");
    }
  }
}

TEST_F(SaleCashierFlow, AReturnLineNeverRaisesTheStockQuestionAndANoSaysNotSaved) {
  open_window(server->url());
  add_codes({"P101"});
  QTest::keyClicks(window->entry->scan, "rP102");
  QTest::keyClick(window->entry->scan, Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return window->document.rows.size() == 2; }));
  InvoiceRow& returned = window->document.rows[0];
  ASSERT_LT(returned.qty, 0);
  returned.stock_known = true;
  returned.present_stock = -32;                  // the shop sold more than it counted
  window->document.rows[1].present_stock = 100;  // the sale line is well within its stock
  window->model.refresh();
  EXPECT_TRUE(window->document.warnings().empty())
      << (window->document.warnings().empty() ? "" : window->document.warnings()[0]);
  QTest::mouseClick(window->footer->save, Qt::LeftButton);
  settle();
  EXPECT_EQ(qobject_cast<QMessageBox*>(modal()), nullptr) << "a question was asked";
  ASSERT_TRUE(wait_for([&] { return status().contains(" saved."); })) << status().toStdString();

  // Its receipt has gone to the printer before the next sale starts.
  ASSERT_TRUE(wait_for([&] { return window->runner.live_count() == 0; }));
  settle();

  // A sale beyond stock asks; No leaves the invoice and says it was not saved.
  add_codes({"P101"});
  window->document.rows[0].stock_known = true;
  window->document.rows[0].present_stock = 0;
  window->model.refresh();
  QTest::mouseClick(window->footer->save, Qt::LeftButton);
  settle();
  auto* box = qobject_cast<QMessageBox*>(modal());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains("in stock"));
  QTest::keyClick(box, Qt::Key_Return);  // No is the default
  settle();
  EXPECT_EQ(modal(), nullptr);
  EXPECT_TRUE(status().startsWith("Not saved")) << status().toStdString();
  EXPECT_EQ(window->document.rows.size(), 1u);
}

TEST_F(SaleCashierFlow, ACustomerOnACashSaleSwitchesToCreditAloudForThatInvoiceOnly) {
  open_window(server->url());
  QComboBox* type = window->header->sale_type;
  ASSERT_EQ(type->currentData().toString(), "cash");
  window->_apply_customer({{"id", 3}, {"name", "Bilal Traders"}, {"balance", 1200}});
  EXPECT_EQ(type->currentData().toString(), "credit");
  EXPECT_TRUE(status().contains("switched to Credit")) << status().toStdString();
  EXPECT_TRUE(status().contains("Bilal Traders"));
  window->new_invoice();
  EXPECT_EQ(type->currentData().toString(), "cash");
  EXPECT_EQ(window->document.saletype, "cash");
  // A type the cashier chose stays: after a return the next invoice is a return again.
  type->setCurrentIndex(type->findData("cash_return"));
  window->new_invoice();
  EXPECT_EQ(window->document.saletype, "cash_return");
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
    window->header->sale_type->setCurrentIndex(window->header->sale_type->findData(c.saletype));
    std::vector<std::string> codes = {"P101", "P102", "P103"};
    codes.resize(c.prices.size());
    add_codes(codes);
    for (std::size_t i = 0; i < c.prices.size(); ++i) {
      window->document.rows[i].qty = 1;
      window->document.rows[i].price = c.prices[i];
      window->document.rows[i].disc = window->document.rows[i].to = 0;
      window->document.rows[i].price_edited = true;
    }
    window->model.refresh();
    if (c.split.empty()) {
      window->footer->received->setValue(c.received);
    } else {
      window->document.split_payment = true;
      window->document.bank_rows = Json::array();
      for (const auto& [bank, amount] : c.split)
        window->document.bank_rows.push_back({{"bank_id", bank}, {"amount", amount}});
      window->_push_header();
    }
    const Json payload = window->document.to_payload();
    const std::string text = escpos_text_view(
        build_receipt(receipt_copy(payload, repo->banks(), false), nullptr, nullptr, 48, ""));
    const double grand = static_cast<double>(window->document.totals.grand_total);
    const double due = window->document.balance_due();
    // The screen, and the same figures on paper.
    EXPECT_EQ(amount_after(text, "Sub Total"), window->footer->sub_total->text()) << text;
    EXPECT_EQ(window->footer->grand_total->text().toStdString(), format_grouped(grand, 0));
    EXPECT_EQ(amount_after(text, "GRAND TOTAL").toStdString(), format_grouped(grand, 2)) << text;
    EXPECT_EQ(amount_after(text, "Paid").toStdString(),
              format_grouped(window->document.total_received(), 2))
        << text;
    EXPECT_EQ(window->footer->balance->text().toStdString(), format_grouped(due, 0));
    window->show_last_invoice("1", grand, window->document.total_received());
    const QString word = due > 0 ? "Balance" : "Change";
    EXPECT_TRUE(window->footer->last_invoice->text().contains(word));
    EXPECT_EQ(amount_after(text, word).toStdString(), format_grouped(std::fabs(due), 2)) << text;
    for (const auto& [bank, amount] : c.split) {
      std::string name;
      for (const Json& b : repo->banks())
        if (b.value("id", 0LL) == bank) name = b.value("name", std::string());
      EXPECT_EQ(amount_after(text, QString::fromStdString(name)).toStdString(),
                format_grouped(amount, 2))
          << text;
    }
  }
}

}  // namespace
}  // namespace kova::test
