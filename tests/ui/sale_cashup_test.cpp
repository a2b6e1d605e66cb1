// The cash-up from the sale screen, by keys: the shift offered at sign-in and opened with
// a float, a sale saved online and one queued offline and pushed later, the X report, then
// the count and the Z report with its difference, printed at the receipt printer.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "core/till_journal.h"
#include "printing/escpos_text_view.h"
#include "sale_flow_fixture.h"
#include "ui/cashup/cash_up_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/sale_keymap.h"
#include "ui/sale/sale_sessions.h"

namespace kova::test {
namespace {

class SaleCashUp : public SaleFlowTest {
 protected:
  static QWidget* focused() { return QApplication::focusWidget(); }
  // Types into the focused box and presses Enter, as the cashier does.
  static void type(const QString& text) {
    QTest::keyClicks(focused(), text);
    QTest::keyClick(focused(), Qt::Key_Return);
    QApplication::processEvents();
  }
  CashUpDialog* cash_up() { return qobject_cast<CashUpDialog*>(modal()); }
  // The dialog, once it is the active window (its F-keys work from then on).
  CashUpDialog* active_cash_up() {
    EXPECT_TRUE(wait_for([&] { return cash_up() && cash_up()->isActiveWindow(); }));
    return cash_up();
  }
  static int page(CashUpDialog* d) {
    return d->findChild<QStackedWidget*>("cashupPages")->currentIndex();
  }
  // Checks out the lines by keys and waits until the sale is on the server or queued.
  std::int64_t sell(const std::vector<std::string>& codes) {
    add_codes(codes);
    const auto total = static_cast<std::int64_t>(window->invoice().totals.grand_total);
    checkout_cash_by_keys();
    EXPECT_TRUE(wait_for([&] {
      return window->sale_sessions().in_flight() == 0 && window->sale_sessions().waiting() == 0;
    }));
    return total * 100;
  }
};

TEST_F(SaleCashUp, AShiftByKeysCountsOnlineAndOfflineSalesAndTheZShowsTheDifference) {
  TillJournal journal(TillJournal::file_for(dir.path().toStdString(), "1", "1", "A"));
  ASSERT_TRUE(journal.open()) << journal.last_error();
  open_window();
  offline->set_journal(&journal, repo->cash_bank_id());
  window->set_journal(&journal);

  // No shift is open: the till offers one, and the float is typed into the dialog.
  ASSERT_TRUE(wait_for([] { return box() != nullptr; }));
  EXPECT_EQ(box()->windowTitle(), "Open a shift");
  answer(true);
  ASSERT_TRUE(wait_for([&] { return cash_up() != nullptr; }));
  ASSERT_EQ(page(cash_up()), CashUpDialog::OPEN);
  type("2,000");
  ASSERT_TRUE(journal.current_shift());
  QTest::keyClick(focused(), Qt::Key_Escape);
  ASSERT_TRUE(wait_for([&] { return cash_up() == nullptr; }));

  const std::int64_t online = sell({"P101", "P102"});
  // The next sale while the server is away: queued under a slip, pushed once it is back.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(offline->offline());
  const std::int64_t queued = sell({"P103"});
  ASSERT_EQ(offline->outbox().counts()["pending"], 1);
  {
    const CashupReport x = *journal.x_report({repo->cash_bank_id(), {}}, "t");
    EXPECT_EQ(x.unsent, 1);
  }
  QTest::keyClick(window->parts().entry->scan, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(wait_for([&] {
    window->push_queue(true);
    return offline->outbox().counts()["pending"] == 0;
  }));

  // F10: the X report of the open shift; the drawer should hold the float and both sales.
  const std::int64_t expected = 200000 + online + queued;
  QTest::keyClick(window->parts().entry->scan, Qt::Key_F10);
  CashUpDialog* d = active_cash_up();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(page(d), CashUpDialog::REPORT);
  const QString x = d->findChild<QPlainTextEdit*>("cashupReport")->toPlainText();
  EXPECT_TRUE(x.contains("X REPORT")) << x.toStdString();
  EXPECT_FALSE(x.contains("not yet sent")) << "the queued sale was pushed: " << x.toStdString();
  const CashupReport now = *journal.x_report({repo->cash_bank_id(), {}}, "t");
  ASSERT_NE(now.cash(), nullptr);
  EXPECT_EQ(now.cash()->expected, expected);
  EXPECT_EQ(now.sales, 2);
  EXPECT_EQ(now.unsent, 0);

  // F6: count every account; the cash is 10 short.
  QTest::keyClick(focused(), Qt::Key_F6);
  ASSERT_EQ(page(d), CashUpDialog::COUNT);
  const std::size_t jobs_before = printer->jobs().size();
  for (int field = 0; field < 8 && qobject_cast<QLineEdit*>(focused()); ++field) {
    const bool cash = focused()->objectName() ==
                      QString("cashupCount_%1").arg(static_cast<long long>(repo->cash_bank_id()));
    type(cash ? QString::number(static_cast<double>(expected - 1000) / 100.0, 'f', 2) : "0");
  }
  auto* diff = d->findChild<QLabel*>(
      QString("cashupDiff_%1").arg(static_cast<long long>(repo->cash_bank_id())));
  ASSERT_NE(diff, nullptr);
  EXPECT_EQ(diff->text(), "short -10.00");
  ASSERT_EQ(focused(), d->findChild<QWidget*>("cashupConfirmClose"));
  QTest::keyClick(focused(), Qt::Key_Return);
  EXPECT_FALSE(journal.current_shift()) << d->status_text().toStdString();

  // The Z report reaches the receipt printer (after the drawer's pulse for the count).
  std::string z;
  ASSERT_TRUE(wait_for([&] {
    const auto jobs = printer->jobs();
    for (std::size_t i = jobs_before; i < jobs.size() && z.empty(); ++i)
      if (escpos_text_view(jobs[i]).find("Z REPORT") != std::string::npos)
        z = escpos_text_view(jobs[i]);
    return !z.empty();
  }));
  EXPECT_NE(z.find("-10.00"), std::string::npos) << z;
  QTest::keyClick(focused(), Qt::Key_Escape);
}

TEST_F(SaleCashUp, TheLegendNamesTheCashUpKey) {
  EXPECT_TRUE(QString(sale_key_legend()).replace(QChar(0x00A0), ' ').contains("F10 Cash-up"));
}

}  // namespace
}  // namespace kova::test
