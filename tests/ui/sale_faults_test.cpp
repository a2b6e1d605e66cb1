// The sale window's answers to three ways a sale could be lost or doubled: a draft of a
// waiting outbox row restored after a crash, an edit of a waiting row that a push sent
// meanwhile, and closing while sales are not on the server yet.
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/settings.h"
#include "rules/number_format.h"
#include "sale_flow_fixture.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_sessions.h"
#include "ui/sale/save_texts.h"

namespace kova::test {
namespace {

using SaleFaults = SaleFlowTest;

// Follows one outbox row through the draft store, the outbox and the sale window by its
// transaction id. The helper scans codes and queues the document the screen then holds, leaving
// the basket where it is. The two restart tests save a draft by hand that carries the row's id,
// then close and reopen the window so that the recovery question comes up. The last test checks
// the text functions alone and needs no window.
std::string queue_one(SaleFlowTest& t, MainWindow& w, OfflineController& c,
                      const std::vector<std::string>& codes,
                      const std::function<void(const std::vector<std::string>&)>& add) {
  (void)t;
  // add_codes is protected in the fixture, so a free function cannot call it through t; the caller
  // hands it in. It waits for the rows, so the payload read next is complete.
  add(codes);
  const Json payload = SaleScreenProbe::document(w).to_stored_payload();
  return c.queue_invoice(payload, "sale").first;
}

// Called before open_window, so the setting is on disk by then. A failed ASSERT returns from this
// helper only; the test is marked failed but runs on.
void start_in_offline_mode() {
  Settings s = Settings::load();
  s["offline_first"] = true;
  ASSERT_TRUE(s.save());
}

TEST_F(SaleFaults, ADraftOfAWaitingRowRestoresAsThatRowNotASecondSale) {
  start_in_offline_mode();  // no push may send the row while the test looks at it
  open_window();
  const std::string txn = queue_one(*this, *window, *offline, {"P109"},
                                    [this](const std::vector<std::string>& c) { add_codes(c); });
  window->new_invoice();
  window->open_queued(txn);
  add_codes({"P110"});
  window->write_draft();
  ASSERT_TRUE(drafts->exists());
  EXPECT_EQ(drafts->load()->value("queued_txn", std::string()), txn);

  close_window();
  // The arguments are evaluated before save runs, so the sale is read from the old file before the
  // new one takes its place with the row's id.
  drafts->save(drafts->load()->at("sale"), std::nullopt, 0, 0,
               txn);  // the file a crash would leave
  open_window();
  ASSERT_TRUE(wait_for([] { return box() != nullptr; }));
  EXPECT_EQ(box()->windowTitle(), "Unfinished invoice");
  answer(true);
  EXPECT_EQ(window->queued_txn(), txn);
  EXPECT_EQ(window->invoice().rows.size(), 2u);
  QTest::mouseClick(window->parts().footer->save, Qt::LeftButton);
  if (box() && box()->windowTitle() == "Confirm") answer(true);
  ASSERT_TRUE(wait_for([&] { return !window->invoice().has_content(); }));
  // The screen is free at once; the queue row is rewritten in the background.
  ASSERT_TRUE(wait_for([&] { return window->sale_sessions().in_flight() == 0; }));
  const auto counts = offline->outbox().counts();
  // A status with no rows may be missing from the map, and at() would throw on it. A draft
  // restored as a second sale would give 2 here; the one row now holds P109 and P110.
  EXPECT_EQ(counts.count("pending") ? counts.at("pending") : 0, 1);
  EXPECT_EQ(offline->outbox().get(txn)->item_count, 2);
}

TEST_F(SaleFaults, ADraftOfARowSentMeanwhileQueuesNothing) {
  start_in_offline_mode();
  open_window();
  const std::string txn = queue_one(*this, *window, *offline, {"P111"},
                                    [this](const std::vector<std::string>& c) { add_codes(c); });
  ASSERT_TRUE(drafts->save(SaleScreenProbe::document(*window).to_stored_payload(), std::nullopt, 0,
                           0, txn));
  // The draft was saved while its row was still waiting. Only now may the push send the row, and
  // the status check proves it did before the test relies on it.
  offline->set_forced(false);
  offline->note_reachable(true);
  offline->push();
  ASSERT_EQ(offline->outbox().get(txn)->status, "sent");
  // Taken after the push, so the row's own invoice is already counted and a doubled sale would
  // show as one more.
  const std::size_t before = server->invoices().size();
  close_window();
  open_window();
  ASSERT_TRUE(wait_for([] { return box() != nullptr; }));
  EXPECT_EQ(box()->windowTitle(), "Unfinished invoice");
  answer(true);
  settle();
  ASSERT_NE(box(), nullptr);
  EXPECT_TRUE(box()->text().contains("nothing new was queued")) << box()->text().toStdString();
  answer(true);
  EXPECT_FALSE(window->invoice().has_content());
  EXPECT_EQ(offline->outbox().counts()["pending"], 0);
  // A draft left behind would be offered again at the next start.
  EXPECT_FALSE(drafts->exists());
  EXPECT_EQ(server->invoices().size(), before);
}

TEST_F(SaleFaults, AnEditRefusedBecauseTheRowWasSentKeepsTheInvoiceAndSaysWhy) {
  open_window();
  const std::string txn = queue_one(*this, *window, *offline, {"P112"},
                                    [this](const std::vector<std::string>& c) { add_codes(c); });
  window->new_invoice();
  // Forced offline keeps the row waiting while it is opened and changed; the push below then
  // overtakes the edit.
  offline->set_forced(true);
  window->open_queued(txn);
  add_codes({"P101"});
  offline->set_forced(false);
  offline->note_reachable(true);
  offline->push();  // a background push sends the row while it is open on screen
  const OutboxRow sent = *offline->outbox().get(txn);
  ASSERT_EQ(sent.status, "sent");
  QTest::mouseClick(window->parts().footer->save, Qt::LeftButton);
  if (box() && box()->windowTitle() == "Confirm") answer(true);
  ASSERT_TRUE(wait_for([] { return box() != nullptr; }));
  EXPECT_EQ(box()->windowTitle(), "Changes not saved");
  EXPECT_TRUE(box()->text().contains(QString("is now invoice %1").arg(sent.invoice_no)));
  answer(true);
  // P112 from the row and the added P101 are both still there, so the cashier loses nothing by the
  // refusal.
  EXPECT_EQ(window->invoice().rows.size(), 2u);
  EXPECT_EQ(offline->outbox().counts()["pending"], 0);
}

TEST_F(SaleFaults, ClosingWithUnsentSalesAsksWithCountAndAmount) {
  open_window();
  offline->set_forced(true);
  add_codes({"P102"});
  offline->queue_invoice(SaleScreenProbe::document(*window).to_stored_payload(), "sale");
  window->new_invoice();
  const double amount = offline->outbox().pending_total();
  QString asked;
  // Set before close(), which returns only once the question is answered. The timer fires in the
  // box's event loop, keeps the text and presses No; with no box, asked stays empty and the last
  // check fails.
  QTimer::singleShot(0, [&] {
    if (QMessageBox* b = box()) {
      asked = b->text();
      b->button(QMessageBox::No)->click();
    }
  });
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(asked.contains(
      QString::fromStdString("1 sale for " + format_total(amount) + " is not on the server yet")))
      << asked.toStdString();
}

TEST(SaveTexts, QueuePillAndTheCloseQuestion) {
  // Sent rows add nothing to the pill: 2 pending and 9 sent read "2 queued". Rows to check or
  // rejected turn on the danger flag.
  struct Case {
    std::map<std::string, std::int64_t> counts;
    std::string text;
    bool danger;
  } const cases[] = {
      {{}, "", false},
      {{{"pending", 2}, {"sent", 9}}, "2 queued", false},
      {{{"pending", 1}, {"unknown", 1}}, "1 queued \xC2\xB7 1 to check", true},
      {{{"failed", 3}}, "3 rejected", true},
  };
  for (const Case& c : cases) {
    const QueuePill pill = queue_pill(c.counts);
    EXPECT_EQ(pill.text, c.text);
    EXPECT_EQ(pill.danger, c.danger) << c.text;
  }
  EXPECT_EQ(unsent_question(0, 0, 0), "");
  // The expected sentence is 44 characters long, so whatever follows it in the question is left
  // unchecked.
  EXPECT_EQ(unsent_question(3, 12500, 0).substr(0, 44),
            "3 sales for 12,500 are not on the server yet");
  EXPECT_NE(unsent_question(0, 0, 2).find("2 sales need checking"), std::string::npos);
}

}  // namespace
}  // namespace kova::test
