/*
 * Records shifts in a till journal and compares the X and Z reports with amounts worked out by
 * hand or summed from the rows. A shift is opened with a float, takes sales and cash moves, is
 * read as an X report and may be closed against counted amounts into a Z report. Reports and
 * counts are in whole cents while payloads carry currency units, so 850 in a payload is 85000 in a
 * report. Some tests use a second, raw connection to the same file to make writes fail or set back
 * its layout. Others cover file names, typed amounts and settlements.
 */
#include "core/till_journal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <set>

#include "core/cashup_scenario.h"
#include "core/money_count.h"
#include "core/sqlite_db.h"

namespace kova {
namespace {

using namespace kova::test;

class TillJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(journal.open()) << journal.last_error();
  }
  std::string folder() const { return dir.path().toStdString(); }
  CashupReport x() {
    std::string why;
    auto r = journal.x_report(shop_accounts(), "amna", &why);
    EXPECT_TRUE(r) << why;
    return r.value_or(CashupReport{});
  }
  // Gives -1 when the report does not list the account, which tells an account without movements
  // from one whose movements cancel out at 0.
  static std::int64_t expected(const CashupReport& r, std::int64_t account) {
    for (const auto& a : r.accounts)
      if (a.account_id == account) return a.expected;
    return -1;
  }

  // Declared before the journal because the journal's file name is built from this folder's path.
  // Members are destroyed in reverse order, so the journal also goes before its folder is deleted.
  QTemporaryDir dir;
  TillJournal journal{TillJournal::file_for(dir.path().toStdString(), "12", "3", "K")};
};

// One row of the hand-worked table. Amounts are cents and the rows are filled in by position, so
// the order of the fields matters. A card of 0 means that the report must not list the card
// account at all.
struct ShiftCase {
  const char* name;
  std::vector<Step> steps;
  std::int64_t cash;  // expected in the drawer, float 5,000 included
  std::int64_t card;
  int sales, returns, discarded, unsent;
};

TEST_F(TillJournalTest, ExpectedAmountsMatchTheHandCount) {
  // The float is 500000. A sale adds what was handed over less the change: 1000 given for 850
  // leaves 500000 + 100000 - 15000 = 585000. With no payment entries a cash sale counts its whole
  // total as cash, while a credit sale counts nothing. Returns subtract, so a card return of 400
  // puts the card at -40000. Replays and edits replace the earlier entry: 1200 edited to 1000
  // gives 600000 and one sale, not two. A discarded sale counts only as discarded.
  const std::vector<ShiftCase> cases = {
      {"cash sale with change",
       {saved("a", 1, payload("cash", 850, Json::array({pay(0, 1000)})))},
       585000,
       0,
       1,
       0,
       0,
       0},
      {"cash sale settled with no entries",
       {saved("a", 1, payload("cash", 1200, Json::array()))},
       620000,
       0,
       1,
       0,
       0,
       0},
      {"offline sale pushed later and replayed",
       {queued("a", "OFF-K-1", payload("cash", 500, Json::array({pay(CASH, 500)}))),
        pushed("a", 40),
        queued("a", "OFF-K-1", payload("cash", 500, Json::array({pay(CASH, 500)})))},
       550000,
       0,
       1,
       0,
       0,
       0},
      {"offline sale still unsent",
       {queued("a", "OFF-K-1", payload("cash", 500, Json::array()))},
       550000,
       0,
       1,
       0,
       0,
       1},
      {"discarded outbox row",
       {queued("a", "OFF-K-1", payload("cash", 300, Json::array())), discarded("a")},
       500000,
       0,
       0,
       0,
       1,
       0},
      {"split payment",
       {saved("a", 1, payload("cash", 2000, Json::array({pay(CASH, 500), pay(CARD, 1500)})))},
       550000,
       150000,
       1,
       0,
       0,
       0},
      {"credit sale with a deposit",
       {saved("a", 1, payload("credit", 3000, Json::array({pay(CASH, 1000)})))},
       600000,
       0,
       1,
       0,
       0,
       0},
      {"credit sale with nothing paid",
       {saved("a", 1, payload("credit", 3000, Json::array()))},
       500000,
       0,
       1,
       0,
       0,
       0},
      {"cash return",
       {saved("a", 9, payload("cash_return", 400, Json::array()), "return")},
       460000,
       0,
       0,
       1,
       0,
       0},
      {"card return",
       {saved("a", 9, payload("cash_return", 400, Json::array({pay(CARD, 400)})), "return")},
       500000,
       -40000,
       0,
       1,
       0,
       0},
      {"paid in and paid out",
       {paid_in(100000, "float top-up"), paid_out(25050, "milk")},
       574950,
       0,
       0,
       0,
       0,
       0},
      {"queued row edited",
       {queued("a", "OFF-K-1", payload("cash", 700, Json::array())),
        queued("a", "OFF-K-1", payload("cash", 600, Json::array()))},
       560000,
       0,
       1,
       0,
       0,
       1},
      {"saved invoice edited",
       {saved("a", 5, payload("cash", 1200, Json::array())),
        edited(5, "b", payload("cash", 1000, Json::array()))},
       600000,
       0,
       1,
       0,
       0,
       0},
      {"the same sale recorded twice",
       {saved("a", 1, payload("cash", 100, Json::array())),
        saved("a", 1, payload("cash", 100, Json::array()))},
       510000,
       0,
       1,
       0,
       0,
       0},
      {"a whole shift", full_shift(), FULL_SHIFT_CASH, FULL_SHIFT_CARD, 6, 1, 1, 1},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a file of its own, because the shift and sales of the case before would
    // otherwise still be in the journal.
    QTemporaryDir own;
    TillJournal j(TillJournal::file_for(own.path().toStdString(), "12", "3", "K"));
    ASSERT_TRUE(j.open()) << j.last_error();
    ASSERT_TRUE(j.open_shift("amna", 500000).ok);
    for (const Step& step : c.steps) ASSERT_TRUE(step(j)) << j.last_error();
    const auto r = j.x_report(shop_accounts(), "amna");
    ASSERT_TRUE(r);
    EXPECT_EQ(expected(*r, CASH), c.cash);
    EXPECT_EQ(c.card == 0 ? -1 : c.card, expected(*r, CARD));
    EXPECT_EQ(r->sales, c.sales);
    EXPECT_EQ(r->returns, c.returns);
    EXPECT_EQ(r->discarded, c.discarded);
    EXPECT_EQ(r->unsent, c.unsent);
    EXPECT_TRUE(r->complete());
    // The Z report agrees with the X report and keeps the count and the difference.
    const auto z = j.close_shift(shop_accounts(),
                                 {{CASH, c.cash - 1000}, {CARD, std::max<std::int64_t>(c.card, 0)}},
                                 "bilal", false);
    // The cash count handed in is 1000 cents below the expected amount, and the difference is
    // counted less expected, so it comes out negative. The card count is raised to 0 where -40000
    // is expected, because a negative count is refused.
    ASSERT_TRUE(z.ok) << z.message;
    EXPECT_EQ(z.report->cash()->expected, c.cash);
    EXPECT_EQ(z.report->cash()->difference(), -1000);
  }
}

TEST_F(TillJournalTest, WholeShiftReportsNumbersTypesAndCredit) {
  ASSERT_TRUE(journal.open_shift("amna", 500000).ok);
  for (const Step& step : full_shift()) ASSERT_TRUE(step(journal)) << journal.last_error();
  const CashupReport r = x();
  EXPECT_EQ(r.first_invoice, 101);
  EXPECT_EQ(r.last_invoice, 105);
  EXPECT_EQ(r.first_return_invoice, 9);
  EXPECT_EQ(r.first_slip, "OFF-K-260101-1");
  EXPECT_EQ(r.last_slip, "OFF-K-260101-3");
  // Only the part of credit sales left on account is counted here, so 200000 stands against the
  // full credit total of 300000 checked below.
  EXPECT_EQ(r.credit_sales, 200000);
  EXPECT_EQ(r.unsent_total, 60000);
  EXPECT_EQ(r.cash()->change, 15000);
  EXPECT_EQ(r.cash()->paid_in, 200000);
  EXPECT_EQ(r.cash()->paid_out, 25050);
  ASSERT_EQ(r.moves.size(), 2u);
  EXPECT_EQ(r.moves[1].reason, "Milk for the staff room");
  // Totals by saletype carry no sign: the return of 400 appears as 40000, not as -40000.
  std::map<std::string, std::int64_t> types;
  for (const auto& t : r.by_saletype) types[t.saletype] = t.total;
  // 850 + 500 + 2,000 + 600 + 1,000 cash; 3,000 credit; 400 returned.
  EXPECT_EQ(types, (std::map<std::string, std::int64_t>{
                       {"cash", 495000}, {"credit", 300000}, {"cash_return", 40000}}));
}

TEST_F(TillJournalTest, ZReportIsKeptAndTheNextShiftStartsClean) {
  ASSERT_TRUE(journal.open_shift("amna", 500000).ok);
  ASSERT_TRUE(queued("late", "OFF-K-1", payload("cash", 500, Json::array()))(journal));
  const auto z = journal.close_shift(shop_accounts(), {{CASH, 550000}}, "bilal", false);
  ASSERT_TRUE(z.ok) << z.message;
  EXPECT_EQ(z.report->unsent, 1);
  EXPECT_FALSE(journal.x_report(shop_accounts(), "amna"));

  // Another operator opens the next shift; the earlier sale is pushed during it.
  ASSERT_TRUE(journal.open_shift("chen", 100000).ok);
  // Pushing changes the state of a sale that belongs to the closed shift. The open shift must not
  // take it over: its cash is 100000 + 2000 = 102000, without the 50000 of the late sale.
  ASSERT_TRUE(pushed("late", 77)(journal));
  ASSERT_TRUE(saved("next", 78, payload("cash", 20, Json::array()))(journal));
  const CashupReport now = x();
  EXPECT_EQ(now.sales, 1);
  EXPECT_EQ(now.cash()->expected, 102000);

  const auto kept = journal.z_reports();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].closed_by, "bilal");
  // The late sale is no longer unsent by now, so a Z report worked out again from the rows would
  // differ from the one made at the close, which had unsent 1. The equality below holds only for a
  // stored report.
  const auto again = journal.z_report(kept[0].shift_id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->to_json(), z.report->to_json());  // printed again exactly as it closed
}

TEST_F(TillJournalTest, RefusalsSayWhyAndChangeNothing) {
  EXPECT_EQ(journal.paid_out(100, "x", "amna").message,
            "No shift is open on this till. Open a shift first.");
  EXPECT_FALSE(journal.close_shift(shop_accounts(), {{CASH, 0}}, "amna", false).ok);
  ASSERT_TRUE(journal.open_shift("amna", 500000).ok);
  const auto second = journal.open_shift("bilal", 100);
  EXPECT_FALSE(second.ok);
  EXPECT_NE(second.message.find("already open"), std::string::npos) << second.message;
  EXPECT_NE(second.message.find("amna"), std::string::npos);
  EXPECT_FALSE(journal.paid_in(-5, "x", "amna").ok);
  EXPECT_FALSE(journal.paid_out(100, "  \n", "amna").ok);

  // The last argument tells the journal that a sale is still being saved. The count itself is
  // right here, so that flag alone causes the refusal.
  const auto busy = journal.close_shift(shop_accounts(), {{CASH, 500000}}, "amna", true);
  EXPECT_FALSE(busy.ok);
  EXPECT_NE(busy.message.find("still being saved"), std::string::npos);
  // A card sale of 10 gives the card account 1000 cents to count while cash stays at 500000. From
  // here on a close without a card count is refused.
  ASSERT_TRUE(saved("s", 1, payload("cash", 10, Json::array({pay(CARD, 10)})))(journal));
  const auto uncounted = journal.close_shift(shop_accounts(), {{CASH, 500000}}, "amna", false);
  EXPECT_EQ(uncounted.message, "Count Card before closing the shift.");
  const auto negative =
      journal.close_shift(shop_accounts(), {{CASH, -1}, {CARD, 1000}}, "amna", false);
  EXPECT_FALSE(negative.ok);
  ASSERT_TRUE(journal.current_shift());  // still open after every refusal
  EXPECT_EQ(x().cash()->expected, 500000);
}

// A shift of every kind of event many times over, some sales recorded again as returns or
// with other payments: the report's sums equal a plain sum over the journal's own rows.
TEST_F(TillJournalTest, ReportEqualsAPlainSumOverTheRows) {
  ASSERT_TRUE(journal.open_shift("amna", 300000).ok);
  std::vector<std::string> txns;
  for (int i = 0; i < 240; ++i) {
    const std::string txn = "g" + std::to_string(i);
    // Totals run from 10 to at most 909.75 in quarter steps, which a double holds exactly, so the
    // cents need no rounding. For i = 3 it is 10 + 159 + 0.75 = 169.75.
    const double total = 10 + (i * 53) % 900 + (i % 4) * 0.25;
    const bool ret = i % 13 == 0;
    Json entries = Json::array();
    // The first matching branch wins. Multiples of 7 hand over more than the total: i = 14 gives
    // 376 by card and 752.5 in cash for 752.5. With i = 10, 540.5 goes to account 9, and with i =
    // 3, 200 is handed over for 169.75. The rest have no entries.
    if (i % 7 == 0)
      entries = Json::array({pay(CARD, std::floor(total / 2)), pay(CASH, total)});
    else if (i % 5 == 0)
      entries = Json::array({pay(i % 2 ? CARD : 9, total)});
    else if (i % 3 == 0)
      entries = Json::array({pay(0, std::ceil(total / 100) * 100)});
    // Credit takes precedence over the return type, so i = 143, a multiple of both 11 and 13, is a
    // return with saletype credit and a payment of 5.
    const Json p = payload(i % 11 == 0 ? "credit" : (ret ? "cash_return" : "cash"), total,
                           i % 11 == 0 ? Json::array({pay(CASH, 5)}) : entries);
    const bool offline = i % 6 == 0;
    const std::string tx = ret ? "return" : "sale";
    ASSERT_TRUE(journal.record_sale(journal_sale_from_payload(
        p, txn, tx, CASH, offline ? 0 : 500 + i, offline ? "OFF-" + std::to_string(i) : "")));
    // A multiple of 6 is even, so i % 4 is 0 or 2 and each offline sale is either pushed or
    // discarded: i = 12 becomes invoice 512 and i = 18 is discarded.
    if (offline && i % 4 == 0) {
      ASSERT_TRUE(journal.mark_pushed(txn, 500 + i));
    }
    if (offline && i % 4 == 2) {
      ASSERT_TRUE(journal.mark_discarded(txn));
    }
    if (i % 17 == 0) {  // recorded again as the other kind, paid another way
      // Sent under the same txn with the kind swapped: for i = 17 a sale of 11.25 comes again as a
      // return of 12.25 on the card. The report must drop the first amounts and take the second.
      const Json other = payload("cash", total + 1, Json::array({pay(CARD, total + 1)}));
      ASSERT_TRUE(journal.record_sale(journal_sale_from_payload(other, txn, ret ? "sale" : "return",
                                                                CASH, offline ? 0 : 500 + i)));
    }
    txns.push_back(txn);
  }
  // Invoice 520 is g20, which was saved with its number at once. The edit has to land on that row:
  // a row of its own would be in the report but not in the sum, which walks only the txns
  // collected above.
  ASSERT_TRUE(edited(520, "g20-edit", payload("cash", 4, Json::array({pay(CARD, 4)})))(journal));

  CashupReport sum;
  std::map<std::int64_t, std::int64_t> want{{CASH, 300000}};
  for (const std::string& txn : txns) {
    const auto s = journal.sale(txn);
    ASSERT_TRUE(s);
    if (s->status == JournalSale::DISCARDED) {
      ++sum.discarded;
      continue;
    }
    const int sign = s->is_return() ? -1 : 1;
    (s->is_return() ? sum.returns : sum.sales) += 1;
    (s->is_return() ? sum.returns_total : sum.sales_total) += s->grand_total;
    if (s->status == JournalSale::QUEUED) ++sum.unsent;
    for (const auto& [account, amount] : s->payments) want[account] += sign * amount;
    // Change leaves the drawer on a sale, and the sign flips for a return. For i = 3 cash gets
    // 20000 less 3025, which is 16975, the sale's total.
    want[CASH] -= sign * s->change;
    std::int64_t& first = s->is_return() ? sum.first_return_invoice : sum.first_invoice;
    std::int64_t& last = s->is_return() ? sum.last_return_invoice : sum.last_invoice;
    if (s->invoice_no > 0) {
      // 0 stands for no number yet; taking the minimum straight away would leave first at 0 for
      // good.
      first = first == 0 ? s->invoice_no : std::min(first, s->invoice_no);
      last = std::max(last, s->invoice_no);
    }
  }
  const CashupReport r = x();
  std::map<std::int64_t, std::int64_t> got;
  for (const auto& a : r.accounts) got[a.account_id] = a.expected;
  EXPECT_EQ(got, want);
  EXPECT_EQ(r.sales, sum.sales);
  EXPECT_EQ(r.returns, sum.returns);
  EXPECT_EQ(r.discarded, sum.discarded);
  EXPECT_EQ(r.unsent, sum.unsent);
  EXPECT_EQ(r.sales_total, sum.sales_total);
  EXPECT_EQ(r.returns_total, sum.returns_total);
  EXPECT_EQ(r.first_invoice, sum.first_invoice);
  EXPECT_EQ(r.last_invoice, sum.last_invoice);
  EXPECT_EQ(r.first_return_invoice, sum.first_return_invoice);
  EXPECT_EQ(r.last_return_invoice, sum.last_return_invoice);
}

// A journal written before payments carried their shift opens and reports the same.
TEST_F(TillJournalTest, EarlierJournalFileReportsTheSame) {
  ASSERT_TRUE(journal.open_shift("amna", 500000).ok);
  for (const Step& step : full_shift()) ASSERT_TRUE(step(journal)) << journal.last_error();
  Json before = x().to_json();
  journal.close();
  {
    SqliteDb raw;
    ASSERT_TRUE(raw.open(journal.path()));
    // What a journal of the earlier version holds: no totals, payments without their shift.
    const std::string downgrade =
        "DROP TRIGGER sales_totals_in; DROP TRIGGER sales_totals_out; DROP TRIGGER "
        "sales_totals_change; DROP TRIGGER payments_totals_in; DROP TRIGGER payments_totals_out; "
        "DROP TRIGGER payments_totals_change; DROP TABLE shift_totals; DROP TABLE payment_totals; "
        "DROP TABLE adjustments; DROP INDEX ix_payments_shift; DROP INDEX ix_sales_status; DROP "
        "INDEX ix_sales_numbers; ALTER TABLE sale_payments DROP COLUMN shift_id; ALTER TABLE "
        "sale_payments DROP COLUMN tx; PRAGMA user_version = 1;";
    // SQLite refuses to drop a column that an index or trigger still uses, so those go first in
    // the script. Setting user_version back to 1 marks the file as the earlier layout for the open
    // that follows.
    ASSERT_TRUE(raw.exec(downgrade)) << raw.last_error();
  }
  ASSERT_TRUE(journal.open()) << journal.last_error();
  Json after = x().to_json();
  before.erase("closed_at");
  after.erase("closed_at");
  EXPECT_EQ(after, before);
  // Two reports could agree and both be wrong, so the cash is also held against the fixed figure.
  EXPECT_EQ(after["accounts"][0]["expected"], FULL_SHIFT_CASH);
}

TEST(MoneyCount, OperatorTextIsReadOrRefused) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> cents;
  };
  // 2.675 gives 267 because the nearest double lies just below it, while the one for 0.005 lies
  // just above and rounds up to 1. Multiplying by 100 before rounding would make 267.5 of the
  // first and give 268. Negative amounts, exponents, nan and amounts too large are refused; 0 is a
  // valid count.
  const Case cases[] = {
      {"1500", 150000},        {" 1,234.5 ", 123450}, {"0", 0},
      {"2.675", 267},          {"0.005", 1},          {"-5", std::nullopt},
      {"abc", std::nullopt},   {"", std::nullopt},    {"1e5", std::nullopt},
      {"12..5", std::nullopt}, {"nan", std::nullopt}, {"99999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MoneyCount m = parse_money_count(c.text, "Counted Cash");
    EXPECT_EQ(m.cents, c.cents);
    EXPECT_EQ(m.refusal.empty(), c.cents.has_value()) << m.refusal;
  }
  EXPECT_EQ(parse_money_count("-5", "Counted Cash").refusal, "Counted Cash cannot be negative.");
}

TEST_F(TillJournalTest, AFailedWriteIsReportedAndTheReportSaysItIsIncomplete) {
  ASSERT_TRUE(journal.open_shift("amna", 500000).ok);
  ASSERT_TRUE(saved("a", 1, payload("cash", 100, Json::array()))(journal));
  SqliteDb raw;  // the disk refuses the next sale
  ASSERT_TRUE(raw.open(journal.path()));
  // The trigger aborts inserts into sales only, with a message the test can look for, and leaves
  // the other tables writable.
  ASSERT_TRUE(
      raw.exec("CREATE TRIGGER full BEFORE INSERT ON sales BEGIN SELECT RAISE(ABORT, "
               "'database or disk is full'); END;"));
  EXPECT_FALSE(saved("b", 2, payload("cash", 200, Json::array()))(journal));
  EXPECT_NE(journal.last_error().find("disk is full"), std::string::npos) << journal.last_error();
  const CashupReport r = x();
  EXPECT_FALSE(r.complete());
  EXPECT_EQ(r.unrecorded, 1);
  EXPECT_NE(r.journal_problem.find("disk is full"), std::string::npos) << r.journal_problem;

  // Once the file takes writes again the count of lost events is kept in it, so a till
  // started again still knows this shift's figures are short.
  ASSERT_TRUE(raw.exec("DROP TRIGGER full"));
  ASSERT_TRUE(saved("c", 3, payload("cash", 300, Json::array()))(journal));
  TillJournal restarted(journal.path());
  ASSERT_TRUE(restarted.open());
  const auto after = restarted.x_report(shop_accounts(), "amna");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->unrecorded, 1);
  // 500000 + 10000 + 30000 = 540000; the lost sale of 200 is not part of it.
  const auto z = restarted.close_shift(shop_accounts(), {{CASH, 540000}}, "amna", false);
  ASSERT_TRUE(z.ok) << z.message;
  EXPECT_FALSE(z.report->complete());
  EXPECT_FALSE(restarted.z_report(z.report->shift_id)->complete());
}

TEST_F(TillJournalTest, LostEventsBelongToTheShiftTheyHappenedIn) {
  ASSERT_TRUE(journal.open_shift("amna", 0).ok);
  SqliteDb raw;
  ASSERT_TRUE(raw.open(journal.path()));
  ASSERT_TRUE(
      raw.exec("CREATE TRIGGER full BEFORE INSERT ON sales BEGIN SELECT RAISE(ABORT, "
               "'disk I/O error'); END;"));
  EXPECT_FALSE(saved("b", 2, payload("cash", 200, Json::array()))(journal));
  ASSERT_TRUE(raw.exec("DROP TRIGGER full"));
  // No sale has been written since the failure, so the close itself has to take the lost event
  // into this shift's Z report.
  const auto z = journal.close_shift(shop_accounts(), {{CASH, 0}}, "amna", false);
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.report->unrecorded, 1);
  ASSERT_TRUE(journal.open_shift("amna", 0).ok);
  ASSERT_TRUE(saved("c", 3, payload("cash", 300, Json::array()))(journal));
  EXPECT_TRUE(x().complete());
}

TEST(TillJournalFile, CannotBeOpenedSaysSoAtOnce) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/journal-is-a-folder";
  // SQLite cannot open a folder as a database, so the open is sure to fail.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
  TillJournal j(path);
  EXPECT_FALSE(j.open());
  EXPECT_FALSE(j.last_error().empty());
  const auto opened = j.open_shift("amna", 100);
  EXPECT_FALSE(opened.ok);
  EXPECT_NE(opened.message.find("could not be written"), std::string::npos) << opened.message;
  EXPECT_FALSE(j.record_sale(
      journal_sale_from_payload(payload("cash", 1, Json::array()), "a", "sale", CASH, 1)));
}

TEST(TillJournalFile, NamesStayInTheFolderAndApart) {
  // Tills that simple naming would merge: 12 and 3 against 1 and 23 without a separator, a-b and c
  // against a and b-c with a dash, and a/b against a_2fb if the slash were written as its hex
  // code. The others try path parts, empty parts, a part of 300 characters and a letter outside
  // ASCII.
  const std::vector<std::vector<std::string>> tills = {
      {"12", "3", "K"},     {"12", "3", "k"},
      {"1", "23", "K"},     {"../..", "etc", "x"},
      {"a/b", "c\\d", "e"}, {"a_2fb", "c", "e"},
      {"", "", ""},         {"a-b", "c", ""},
      {"a", "b-c", ""},     {std::string(300, 'z'), "1", "K"},
      {"émile", "1", "K"},
  };
  std::set<std::string> names;
  for (const auto& t : tills) {
    const std::string path = TillJournal::file_for("/srv/kova", t[0], t[1], t[2]);
    const QFileInfo info(QString::fromStdString(path));
    EXPECT_EQ(info.path(), "/srv/kova") << path;
    EXPECT_LE(info.fileName().size(), 160) << path;
    EXPECT_EQ(info.fileName().toStdString().find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."),
              std::string::npos)
        << path;
    names.insert(path);
  }
  EXPECT_EQ(names.size(), tills.size());
}

TEST_F(TillJournalTest, JournalFileIsOwnerOnly) {
  ASSERT_TRUE(journal.open_shift("amna", 1).ok);
  const QFileInfo info(QString::fromStdString(journal.path()));
  // Masks out the owner's bits, so only access by group and others is tested.
  EXPECT_EQ(info.permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

TEST(JournalSaleFromSettlement, PaidOrderCountsItsChange) {
  // Dining, net 1,148.40 posted to cash, 1,200 handed over, 51.60 back.
  const Json settle = {{"mode", "dining"},
                       {"splits", Json::array({pay(CASH, 1148.40)})},
                       {"quick_payment", true},
                       {"cash_received", 1200},
                       {"cash_change", 51.60}};
  const JournalSale s = journal_sale_from_settlement(settle, 1148.40, "order:55", 55, CASH);
  // Cash is kept as handed over and the change beside it: 120000 - 5160 = 114840, the net posted
  // to cash.
  EXPECT_EQ(s.payments.at(CASH), 120000);
  EXPECT_EQ(s.change, 5160);
  EXPECT_EQ(s.credit, 0);
  EXPECT_EQ(s.saletype, "dining");
  // Credit mode, 500 of 1,148.40 on the card: the rest is on account.
  const JournalSale c = journal_sale_from_settlement(
      Json{{"mode", "credit"}, {"splits", Json::array({pay(CARD, 500)})}}, 1148.40, "order:56", 56,
      CASH);
  EXPECT_EQ(c.payments.at(CARD), 50000);
  // 114840 - 50000 = 64840 remains on account.
  EXPECT_EQ(c.credit, 64840);
  EXPECT_EQ(c.change, 0);
}

}  // namespace
}  // namespace kova
