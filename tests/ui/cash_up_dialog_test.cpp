/*
 * Drives the cash-up dialog by keyboard over a TillJournal kept in a temporary folder, with hooks
 * that collect printed text, count drawer openings and pretend that a save is in progress. Sales
 * are written straight to the journal, as if rung up elsewhere, and the tests then compare the
 * dialog's pages and messages with the journal's state. Keys go to whichever widget has the focus,
 * so each step relies on where the previous one left it.
 */
#include "ui/cashup/cash_up_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/journal_sale.h"
#include "printing/escpos_text_view.h"
#include "ui/theme.h"

namespace kova {
namespace {

// Account ids; they also end the widget names, so cashupCount_1 is the cash count and
// cashupCount_7 the card count.
constexpr std::int64_t CASH = 1;
constexpr std::int64_t CARD = 7;

// Amounts are in whole currency units, and the entries may add up to more than the total: 1000
// paid on 850 leaves 150 change.
Json sale(double total, const Json& entries) {
  return Json{{"saletype", "cash"}, {"grand_total", total}, {"bank_payments", entries}};
}

class CashUpDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(journal.open()) << journal.last_error();
    // Decodes the printer bytes to plain text, so tests can search a report for its words.
    hooks.print = [this](const std::string& bytes) { printed.push_back(escpos_text_view(bytes)); };
    hooks.open_drawer = [this] { ++drawer_opened; };
    // Reads the flag at each call, so a test can change it while the dialog is open.
    hooks.save_in_flight = [this] { return saving; };
  }

  // Waits for the window to become active because QApplication::focusWidget() is null without an
  // active window, and the key helpers send to that widget.
  std::unique_ptr<CashUpDialog> make() {
    auto d = std::make_unique<CashUpDialog>(
        journal, TillAccounts{CASH, {{CASH, "Cash"}, {CARD, "Card"}}}, "amna", 32, hooks);
    d->show();
    d->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
    return d;
  }
  static QWidget* focused() { return QApplication::focusWidget(); }
  // Enters text and confirms it with Return; an empty string sends Return alone.
  static void type(const QString& text) {
    QTest::keyClicks(focused(), text);
    QTest::keyClick(focused(), Qt::Key_Return);
    QApplication::processEvents();  // focus moves after the key is handled
  }
  static void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(focused(), static_cast<Qt::Key>(k), mods);
  }
  template <typename T>
  static T* find(CashUpDialog& d, const char* name) {
    return d.findChild<T*>(name);
  }
  static int page(CashUpDialog& d) {
    return find<QStackedWidget>(d, "cashupPages")->currentIndex();
  }
  // The theme is applied just for the picture and then cleared, so the remaining steps run with or
  // without screenshots in the same style.
  void snapshot(CashUpDialog& d, const char* name) {
    const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
    if (out.isEmpty()) return;
    theme::apply(*qApp);
    d.grab().save(QDir(QString::fromUtf8(out)).filePath(name));
    qApp->setStyleSheet("");
  }

  QTemporaryDir dir;
  // Declared after dir because its initialiser needs the folder's path; destruction in reverse
  // order ends the journal before the folder is removed.
  TillJournal journal{TillJournal::file_for(dir.path().toStdString(), "1", "1", "K")};
  CashUpHooks hooks;
  std::vector<std::string> printed;
  int drawer_opened = 0;
  bool saving = false;
};

TEST_F(CashUpDialogTest, OpenPayOutXAndCloseByKeys) {
  auto d = make();
  ASSERT_EQ(page(*d), CashUpDialog::OPEN);
  ASSERT_EQ(focused(), find<QLineEdit>(*d, "cashupFloat"));
  type("5,000");
  ASSERT_TRUE(journal.current_shift()) << d->status_text().toStdString();
  // The journal counts in hundredths: 5,000 typed is 500000 stored.
  EXPECT_EQ(journal.current_shift()->opening_float, 500000);

  // The sale screen rings up two sales meanwhile.
  ASSERT_TRUE(journal.record_sale(journal_sale_from_payload(
      sale(850, Json::array({{{"bank_id", 0}, {"amount", 1000}}})), "s1", "sale", CASH, 501)));
  // A split payment: only the 500 on the cash account raises the cash expected in the drawer,
  // while the 1500 is counted under card.
  ASSERT_TRUE(journal.record_sale(
      journal_sale_from_payload(sale(2000, Json::array({{{"bank_id", CASH}, {"amount", 500}},
                                                        {{"bank_id", CARD}, {"amount", 1500}}})),
                                "s2", "sale", CASH, 502)));

  key(Qt::Key_F4);
  ASSERT_EQ(page(*d), CashUpDialog::MOVE);
  // The amount comes first, then the reason; the pay-out takes 250.50 from the expected cash and
  // opens the drawer once.
  type("250.50");
  type("Milk");
  EXPECT_EQ(drawer_opened, 1);
  EXPECT_TRUE(d->status_text().contains("250.50")) << d->status_text().toStdString();

  key(Qt::Key_F5);
  ASSERT_EQ(page(*d), CashUpDialog::REPORT);
  const QString x = find<QPlainTextEdit>(*d, "cashupReport")->toPlainText();
  // 5,000 + 1,000 − 150 change + 500 − 250.50
  EXPECT_TRUE(x.contains(QRegularExpression("\nExpected +6,099.50\n"))) << x.toStdString();
  key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("X REPORT"), std::string::npos);
  snapshot(*d, "cashup_x.png");

  key(Qt::Key_F6);
  ASSERT_EQ(page(*d), CashUpDialog::COUNT);
  EXPECT_EQ(drawer_opened, 2);  // the drawer opens for the count
  ASSERT_EQ(focused(), find<QLineEdit>(*d, "cashupCount_1"));
  type("6,000");
  ASSERT_EQ(focused(), find<QLineEdit>(*d, "cashupCount_7"));
  type("1500");
  // Counted less expected: 6,000 - 6,099.50 = -99.50 for cash, and 1,500 - 1,500 = 0 for card.
  EXPECT_EQ(find<QLabel>(*d, "cashupDiff_1")->text(), "short -99.50");
  EXPECT_EQ(find<QLabel>(*d, "cashupDiff_7")->text(), "0.00");
  EXPECT_TRUE(journal.current_shift());  // shown, not yet closed
  snapshot(*d, "cashup_count.png");
  // Confirming the last count leads to the close button, so one more Return closes the shift.
  ASSERT_EQ(focused(), find<QWidget>(*d, "cashupConfirmClose"));
  key(Qt::Key_Return);

  EXPECT_FALSE(journal.current_shift()) << d->status_text().toStdString();
  ASSERT_EQ(printed.size(), 2u);  // the Z report prints at the close
  EXPECT_NE(printed[1].find("Difference (short)        -99.50"), std::string::npos) << printed[1];
  EXPECT_EQ(page(*d), CashUpDialog::REPORT);
  snapshot(*d, "cashup_z.png");

  // Printed again later from the list of closed shifts.
  key(Qt::Key_F7);
  ASSERT_EQ(page(*d), CashUpDialog::PAST);
  key(Qt::Key_Return);
  ASSERT_EQ(page(*d), CashUpDialog::REPORT);
  key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(printed.size(), 3u);
  // The reprint must match the first Z report exactly, although the shift has been closed in
  // between.
  EXPECT_EQ(printed[2], printed[1]);
}

TEST_F(CashUpDialogTest, BadInputIsRefusedAndNothingIsLost) {
  auto d = make();
  struct Case {
    const char* typed;
    const char* says;
  };
  // The refusal quotes the text as typed, and none of these attempts may open a shift.
  for (const Case& c : {Case{"-5", "Opening float cannot be negative."},
                        Case{"five", "Opening float: \"five\" is not an amount."},
                        Case{"", "Opening float: enter an amount."}}) {
    key(Qt::Key_F2);
    type(c.typed);
    EXPECT_EQ(d->status_text().toStdString(), c.says);
    EXPECT_FALSE(journal.current_shift());
  }
  key(Qt::Key_F2);
  type("100");
  ASSERT_TRUE(journal.current_shift());
  // With a shift already open, even a valid float must be refused.
  key(Qt::Key_F2);
  type("100");
  EXPECT_TRUE(d->status_text().contains("already open")) << d->status_text().toStdString();

  key(Qt::Key_F3);
  type("50");
  type("");  // no reason
  EXPECT_EQ(d->status_text().toStdString(), "Give a reason for the paid-in.");
  // A refused movement must not release the drawer.
  EXPECT_EQ(drawer_opened, 0);

  key(Qt::Key_F6);
  type("abc");
  EXPECT_EQ(find<QLabel>(*d, "cashupDiff_1")->text(), "not an amount");
  key(Qt::Key_Return);
  EXPECT_EQ(d->status_text().toStdString(), "Counted Cash: \"abc\" is not an amount.");
  QLineEdit* cash = find<QLineEdit>(*d, "cashupCount_1");
  cash->setFocus();
  // Selecting the old text makes the next typing replace "abc" instead of adding to it.
  cash->selectAll();
  // A sale still being saved could be missing from the totals, so the close is refused for now.
  // Once the flag drops, Return alone closes the shift: the count of 100 has been kept.
  saving = true;
  type("100");
  key(Qt::Key_Return);
  EXPECT_TRUE(d->status_text().contains("still being saved")) << d->status_text().toStdString();
  EXPECT_TRUE(journal.current_shift());
  saving = false;
  key(Qt::Key_Return);
  EXPECT_FALSE(journal.current_shift()) << d->status_text().toStdString();
}

TEST_F(CashUpDialogTest, OpenPageNamesSalesMadeWithNoShiftOpen) {
  ASSERT_TRUE(journal.record_sale(journal_sale_from_payload(
      sale(850, Json::array({{{"bank_id", 0}, {"amount", 1000}}})), "s1", "sale", CASH, 501)));
  auto d = make();
  ASSERT_EQ(page(*d), CashUpDialog::OPEN);
  const QLabel* notice = find<QLabel>(*d, "cashupNoShiftSales");
  EXPECT_FALSE(notice->isHidden());
  EXPECT_TRUE(
      notice->text().startsWith("1 sale made with no shift open, cash 850.00 since the "
                                "last Z."))
      << notice->text().toStdString();
  // The shift expects only its own float of 100.00. The 850.00 taken earlier (1000 less 150
  // change) is named in the report but not added to the expected cash.
  type("100");
  ASSERT_EQ(page(*d), CashUpDialog::REPORT);
  const QString x = find<QPlainTextEdit>(*d, "cashupReport")->toPlainText();
  EXPECT_TRUE(x.contains("1 sale made with no shift open, cash")) << x.toStdString();
  EXPECT_TRUE(x.contains(QRegularExpression("\nExpected +100.00\n"))) << x.toStdString();
  key(Qt::Key_F2);
  EXPECT_TRUE(notice->isHidden());  // a shift is open: its report names them
}

}  // namespace
}  // namespace kova
