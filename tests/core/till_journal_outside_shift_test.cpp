// Money that moves outside the open shift's own sales: sales made while no shift is open,
// and sales of a shift already closed by its Z that change afterwards.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/cashup_scenario.h"
#include "core/clock.h"
#include "core/till_journal.h"

namespace kova {
namespace {

using namespace kova::test;

class OutsideShiftTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(journal.open()) << journal.last_error(); }
  // Each event a minute after the one before.
  void at_next_minute() { clock.advance_secs(60); }
  void run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      at_next_minute();
      ASSERT_TRUE(step(journal)) << journal.last_error();
    }
  }
  CashupReport x() { return journal.x_report(shop_accounts(), "amna").value_or(CashupReport{}); }
  static std::int64_t account(const CashupReport& r, std::int64_t id,
                              std::int64_t CashupAccount::*field) {
    for (const auto& a : r.accounts)
      if (a.account_id == id) return a.*field;
    return -1;
  }

  ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(8, 0))};
  ScopedClock installed{clock};
  QTemporaryDir dir;
  TillJournal journal{TillJournal::file_for(dir.path().toStdString(), "1", "1", "K")};
};

TEST_F(OutsideShiftTest, SalesWithNoShiftOpenAreNamedButNotCounted) {
  // Before any shift: 850 (1,000 handed, 150 back) + 300 cash + 200 on the card, 100
  // refunded in cash, and a queued 500 taken out of the outbox: cash 1,050.
  run({saved("a", 1, payload("cash", 850, Json::array({pay(0, 1000)}))),
       saved("b", 2, payload("cash", 300, Json::array())),
       saved("c", 3, payload("cash", 200, Json::array({pay(CARD, 200)}))),
       saved("r", 4, payload("cash_return", 100, Json::array()), "return"),
       queued("d", "OFF-K-1", payload("cash", 500, Json::array())), discarded("d")});
  NoShiftSales loose = journal.sales_without_shift(shop_accounts());
  EXPECT_EQ(loose.sales, 3);
  EXPECT_EQ(loose.returns, 1);
  EXPECT_EQ(loose.cash, 105000);

  at_next_minute();
  ASSERT_TRUE(journal.open_shift("amna", 500000).ok);
  run({saved("e", 5, payload("cash", 40, Json::array()))});
  const CashupReport r = x();
  EXPECT_EQ(r.no_shift.sales, 3);
  EXPECT_EQ(r.no_shift.returns, 1);
  EXPECT_EQ(r.no_shift.cash, 105000);
  EXPECT_EQ(r.cash()->expected, 504000);  // the float and this shift's sale only
  EXPECT_EQ(r.sales, 1);

  at_next_minute();
  const auto z = journal.close_shift(shop_accounts(), {{CASH, 504000}, {CARD, 0}}, "amna", false);
  ASSERT_TRUE(z.ok) << z.message;
  EXPECT_EQ(z.report->no_shift.cash, 105000);
  EXPECT_FALSE(journal.sales_without_shift(shop_accounts()).any());  // all named by that Z

  // After the Z: one more sale, and an edit of invoice 5 from 40 to 30 cash.
  run({saved("f", 6, payload("cash", 25, Json::array())),
       edited(5, "e2", payload("cash", 30, Json::array()))});
  loose = journal.sales_without_shift(shop_accounts());
  EXPECT_EQ(loose.sales, 1);
  EXPECT_EQ(loose.edits, 1);
  EXPECT_EQ(loose.cash, 1500);  // 25 taken, 10 given back
  at_next_minute();
  ASSERT_TRUE(journal.open_shift("chen", 100000).ok);
  const CashupReport next = x();
  EXPECT_EQ(next.no_shift.sales, 1);
  EXPECT_EQ(next.no_shift.cash, 1500);
  EXPECT_EQ(next.cash()->expected, 100000);
  EXPECT_TRUE(next.adjustments.empty());
}

TEST_F(OutsideShiftTest, ChangesToAClosedShiftAreAdjustmentsOfTheOpenOne) {
  // Shift 1: float 500; invoice 105 cash 1,200; invoice 106 split 400 cash + 600 card;
  // return 9 of 100 cash; an offline 250 still unsent at the Z.
  ASSERT_TRUE(journal.open_shift("amna", 50000).ok);
  run({saved("s105", 105, payload("cash", 1200, Json::array())),
       saved("s106", 106, payload("cash", 1000, Json::array({pay(CASH, 400), pay(CARD, 600)}))),
       saved("r9", 9, payload("cash_return", 100, Json::array()), "return"),
       queued("off", "OFF-K-7", payload("cash", 250, Json::array()))});
  at_next_minute();
  const auto z1 =
      journal.close_shift(shop_accounts(), {{CASH, 225000}, {CARD, 60000}}, "amna", false);
  ASSERT_TRUE(z1.ok) << z1.message;
  ASSERT_EQ(z1.report->cash()->expected, 225000);  // 500 + 1,200 + 400 − 100 + 250

  // Shift 2, float 500: a sale of 50; invoice 105 edited to 1,000 with 1,200 handed and
  // 200 back; invoice 106 edited to 1,100 with 700 on the card; return 9 recorded again
  // unchanged; the offline 250 taken out of the outbox.
  at_next_minute();
  ASSERT_TRUE(journal.open_shift("chen", 50000).ok);
  run({saved("t1", 200, payload("cash", 50, Json::array())),
       edited(105, "s105-edit", payload("cash", 1000, Json::array({pay(0, 1200)}))),
       edited(106, "s106-edit",
              payload("cash", 1100, Json::array({pay(CASH, 400), pay(CARD, 700)}))),
       saved("r9", 9, payload("cash_return", 100, Json::array()), "return"), discarded("off")});
  const CashupReport r = x();
  // Cash: 500 + 50 − 200 − 250 = 100; card: +100.
  EXPECT_EQ(r.cash()->expected, 10000);
  EXPECT_EQ(r.cash()->adjusted, -45000);
  EXPECT_EQ(account(r, CARD, &CashupAccount::expected), 10000);
  EXPECT_EQ(r.sales, 1);
  ASSERT_EQ(r.adjustments.size(), 3u);
  const std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>> want = {
      {105, "", CASH, -20000}, {106, "", CARD, 10000}, {0, "OFF-K-7", CASH, -25000}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.adjustments[i].invoice_no, std::get<0>(want[i]));
    EXPECT_EQ(r.adjustments[i].slip_no, std::get<1>(want[i]));
    EXPECT_EQ(r.adjustments[i].account_id, std::get<2>(want[i]));
    EXPECT_EQ(r.adjustments[i].amount, std::get<3>(want[i]));
    EXPECT_EQ(r.adjustments[i].from_shift, 1);
  }

  // The closed shift's Z stands as printed; the Z of this shift keeps the adjustments.
  EXPECT_EQ(journal.z_report(1)->to_json(), z1.report->to_json());
  at_next_minute();
  const auto z2 =
      journal.close_shift(shop_accounts(), {{CASH, 10000}, {CARD, 10000}}, "chen", false);
  ASSERT_TRUE(z2.ok) << z2.message;
  EXPECT_EQ(z2.report->cash()->difference(), 0);
  EXPECT_EQ(journal.z_report(2)->adjustments.size(), 3u);
}

}  // namespace
}  // namespace kova
