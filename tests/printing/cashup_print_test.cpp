/*
 * Builds cash-up reports from one recorded shift and checks them as text decoded from ESC/POS
 * bytes, as drawing operations and as PNG pixels. The fixture fills a journal under a manual
 * clock; x() reports on the open shift, while z() closes it and so is called once in a test. Tests
 * of unusual figures change the returned report, a copy, and leave the journal as recorded.
 * Amounts are whole numbers of hundredths, so 500000 prints as 5,000.00.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "core/cashup_scenario.h"
#include "core/clock.h"
#include "printing/cashup_drawn.h"
#include "printing/cashup_escpos.h"
#include "printing/escpos_text_view.h"
#include "printing/printer_transport.h"
#include "printing/receipt_builder.h"
#include "printing/recording_canvas.h"
#include "transport_loopback.h"

namespace kova {
namespace {

using namespace kova::test;

// The whole shift of the journal tests, rung up on 1 January at 09:00 and closed at 18:30
// with the cash 50.00 short and the card batch right.
class CashupPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(journal.open()) << journal.last_error();
    ASSERT_TRUE(journal.open_shift("amna", 500000).ok);
    for (const Step& step : full_shift()) ASSERT_TRUE(step(journal));
    // Moved only after the steps, so the opening and the sales carry 09:00 and a close by z()
    // carries 18:30.
    clock.set(QDateTime(QDate(2026, 1, 1), QTime(18, 30)));
  }
  // Dereferenced without a check, so it needs the open shift that SetUp leaves.
  CashupReport x() { return *journal.x_report(shop_accounts(), "amna"); }
  // Counts the cash 5000 hundredths under the expected sum: 10,799.50 less 50.00 gives the
  // 10,749.50 printed as counted. Another user closes the shift than opened it, so the two names
  // on the report can be told apart.
  CashupReport z() {
    auto closed = journal.close_shift(
        shop_accounts(), {{CASH, FULL_SHIFT_CASH - 5000}, {CARD, FULL_SHIFT_CARD}}, "bilal", false);
    EXPECT_TRUE(closed.ok) << closed.message;
    // A function that returns a value cannot use ASSERT, so a failed close is recorded above and
    // an empty report is handed on.
    return closed.report.value_or(CashupReport{});
  }
  static std::string sent_through_tcp(const std::string& bytes) {
    LoopbackPrinter printer;
    send_to_printer(bytes, "network", printer.address());
    return printer.received();
  }

  // The order of these members matters. The manual clock is installed before the journal is built,
  // and on the way out the journal goes first, then its folder, then the clock.
  ManualClock clock{QDateTime(QDate(2026, 1, 1), QTime(9, 0))};
  ScopedClock installed{clock};
  QTemporaryDir dir;
  TillJournal journal{TillJournal::file_for(dir.path().toStdString(), "1", "1", "K")};
};

TEST_F(CashupPrintTest, ZReportDecodesAtThePrinterOn58mmPaper) {
  const CashupReport report = z();
  LoopbackPrinter printer;
  // 58 mm paper gives 32 characters a line, the length of the dashed rules below.
  print_cashup(report, "network", printer.address(), receipt_chars(58), "Corner Shop");
  const std::string expected =
      "**          Corner Shop           **\n"
      "**    Z REPORT - SHIFT CLOSED     **\n"
      "Shift                         #1\n"
      "Opened         01 Jan 2026 09:00\n"
      "  by                        amna\n"
      "Closed         01 Jan 2026 18:30\n"
      "  by                       bilal\n"
      "▐ **  1 offline sale not yet sent   **\n"
      "▐ **            (600.00)            **\n"
      "--------------------------------\n"
      "**SALES**\n"
      "Sales (6)               7,950.00\n"
      "Returns (1)               400.00\n"
      "Net                     7,550.00\n"
      "On credit               2,000.00\n"
      "Discarded offline sales        1\n"
      "**BY SALE TYPE**\n"
      "cash (5)                4,950.00\n"
      "cash_return (1)           400.00\n"
      "credit (1)              3,000.00\n"
      "**NUMBERS**\n"
      "Invoices               101 - 105\n"
      "Return invoices                9\n"
      "Offline slips\n"
      " OFF-K-260101-1 - OFF-K-260101-3\n"
      "--------------------------------\n"
      "**Cash (drawer)**\n"
      "Opening float           5,000.00\n"
      "Sales                   4,600.00\n"
      "Returns                  -400.00\n"
      "Change given             -150.00\n"
      "Paid in                 2,000.00\n"
      "Paid out                 -250.50\n"
      "Expected               10,799.50\n"
      "Counted                10,749.50\n"
      "Difference (short)        -50.00\n"
      "--------------------------------\n"
      "**Card**\n"
      "Sales                   1,500.00\n"
      "Expected                1,500.00\n"
      "Counted                 1,500.00\n"
      "Difference                  0.00\n"
      "--------------------------------\n"
      "**PAID IN / PAID OUT**\n"
      "In: Change from the bank\n"
      "                        2,000.00\n"
      "Out: Milk for the staff room\n"
      "                         -250.50\n"
      "--------------------------------\n"
      "\n\n\n\n[cut]\n";
  // The drawer adds up from its own lines: 5,000.00 + 4,600.00 - 400.00 - 150.00 + 2,000.00 -
  // 250.50 = 10,799.50.
  EXPECT_EQ(escpos_text_view(printer.received()), expected);
}

TEST_F(CashupPrintTest, XReportOn80mmPaperKeepsTheShiftOpen) {
  const std::string text =
      escpos_text_view(sent_through_tcp(build_cashup_escpos(x(), receipt_chars(80))));
  EXPECT_NE(text.find("**             X REPORT - SHIFT OPEN              **"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Expected                               10,799.50\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Counted"), std::string::npos);  // nothing is counted at an X
  EXPECT_TRUE(journal.current_shift());
}

TEST_F(CashupPrintTest, AmountsAreNeverCutOnNarrowPaper) {
  CashupReport r = x();
  r.accounts[0].opening_float = 99999999999;  // 999,999,999.99
  // 44 characters, wider than the 32-column paper but not the 48-column one.
  r.accounts[0].name = "Cash drawer at the front counter by the door";
  // Sixty letters without a space fit neither width, so the word itself has to be broken. The
  // amount of a move out is printed negative, as -123,456,789.01.
  r.moves.push_back({"out", 12345678901, std::string(60, 'w'), "amna", 0});
  for (int width : {32, 48}) {
    SCOPED_TRACE(width);
    const auto lines = cashup_text_lines(r, width);
    std::string all;
    for (const auto& l : lines) {
      // Counted through QString because size() of the UTF-8 text counts bytes, and a sign such as
      // ▐ takes three of them but one column.
      EXPECT_LE(QString::fromStdString(l).size(), width) << l;
      all += l + "\n";
    }
    // Lines are joined with line breaks, so an amount split over two lines would not be found.
    EXPECT_NE(all.find("999,999,999.99"), std::string::npos) << all;
    EXPECT_NE(all.find("-123,456,789.01"), std::string::npos) << all;
  }
}

TEST_F(CashupPrintTest, DrawnTextStaysOnThePaper) {
  CashupReport r = z();
  // Longer slip numbers than the shift really had, so that their range cannot fit on one narrow
  // line.
  r.first_slip = "OFF-COUNTER7-260101-1234";
  r.last_slip = "OFF-COUNTER7-260101-1299";
  for (int width_px : {384, 576}) {
    SCOPED_TRACE(width_px);
    RecordingCanvas canvas(width_px, 203);
    render_cashup(canvas, r, "Corner Shop");
    std::string drawn;
    for (const CanvasOp& op : canvas.ops()) {
      if (op.kind != CanvasOp::text) continue;
      // Measured in the font of each operation, so the right edge is checked for every size of
      // text.
      EXPECT_LE(op.x1 + canvas.measure(op.content, op.font).width, width_px) << op.content;
      EXPECT_GE(op.x1, 0) << op.content;
      for (char c : op.content)
        if (c != ' ') drawn += c;  // a word wider than the paper is broken, never dropped
    }
    EXPECT_NE(drawn.find("10,749.50"), std::string::npos);
    // Spaces were left out while collecting, so the pieces of a broken range join again and " - "
    // reads as "-".
    EXPECT_NE(drawn.find("OFF-COUNTER7-260101-1234-OFF-COUNTER7-260101-1299"), std::string::npos)
        << drawn;
  }
}

TEST_F(CashupPrintTest, IncompleteShiftIsNeverShownBalanced) {
  CashupReport r = z();
  r.unrecorded = 2;
  const std::string text = escpos_text_view(build_cashup_escpos(r, 48));
  EXPECT_NE(text.find("INCOMPLETE: 2 events were not written"), std::string::npos) << text;
  EXPECT_NE(text.find("NOT BALANCED"), std::string::npos) << text;
}

TEST_F(CashupPrintTest, SalesOutsideTheShiftAreNamedBeforeTheFigures) {
  CashupReport r = x();
  r.no_shift = {2, 1, 0, 105000};
  // -20000 prints as -200.00 and 2500 as 25.00. The second entry has invoice number 0 and is named
  // by its slip instead.
  r.adjustments = {{105, "", "sale", 1, CASH, -20000}, {0, "OFF-K-7", "return", 1, CARD, 2500}};
  // The report is edited by hand, so the account's total has to be set to match its one cash
  // adjustment.
  r.accounts[0].adjusted = -20000;
  const std::string text = escpos_text_view(build_cashup_escpos(r, 48));
  const auto named = text.find("2 sales and 1 return made with no shift open,");
  ASSERT_NE(named, std::string::npos) << text;
  // The search starts at the notice, so the amount must belong to it. If the amount is missing,
  // find gives npos, the largest value, and the comparison fails.
  EXPECT_LT(text.find("cash 1,050.00", named), text.find("Expected"));
  EXPECT_NE(text.find("Edits of closed shifts                   -200.00"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Invoice 105, shift #1: Cash              -200.00"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Return slip OFF-K-7, shift #1: Card        25.00"), std::string::npos)
      << text;
}

TEST_F(CashupPrintTest, DrawnReportFor58And80mmPaper) {
  const CashupReport report = z();
  for (int chars : {32, 48}) {
    SCOPED_TRACE(chars);
    const std::string file = dir.path().toStdString() + "/z-" + std::to_string(chars) + ".png";
    render_cashup_png(file, report, chars, "Corner Shop");
    // Set this variable to an existing folder to look at the pictures; those in the temporary
    // folder go when the test ends.
    if (const char* keep = std::getenv("KOVA_KEEP_PNG"))
      render_cashup_png(std::string(keep) + "/z-" + std::to_string(chars) + ".png", report, chars,
                        "Corner Shop");
    QImage image(QString::fromStdString(file));
    ASSERT_FALSE(image.isNull());
    // Both widths come to 12 pixels a character: 32 x 12 = 384 and 48 x 12 = 576.
    EXPECT_EQ(image.width(), chars == 32 ? 384 : 576);
    EXPECT_GT(image.height(), 800);  // every section drawn, one under the other
    int dark_rows = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) {
          // Leaving the row at its first dark pixel counts it once, however much ink it has.
          ++dark_rows;
          break;
        }
    // A tall but blank picture would pass the height check; at 1,000 rows, at least 251 must hold
    // ink.
    EXPECT_GT(dark_rows, image.height() / 4);
  }
}

}  // namespace
}  // namespace kova
