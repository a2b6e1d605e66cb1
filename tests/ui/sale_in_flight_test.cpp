// The cashier does not wait for the server: while a sale is being saved the screen is free,
// and whatever the cashier does meanwhile (the next sale by keys, New, a parked invoice, a
// saved invoice, a queued invoice, a restored draft, closing) is never touched by that
// sale's answer. Each action is tried against each way the answer can come back, on the
// demo server with its fault switches; every sale ends on the server exactly once.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <functional>

#include "core/sale_session_store.h"
#include "printing/cash_drawer.h"
#include "sale_flow_fixture.h"
#include "support/sale_screen_probe.h"
#include "ui/outbox/outbox_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/sale_sessions.h"
#include "ui/sign_out.h"

namespace kova::test {
namespace {

enum class Outcome { SAVED, REPLY_LOST, DOWN_ON_RETRY, READ_TIMEOUT, POSSIBLE_DUPLICATE };
enum class Action { NEXT_SALE, NEW, PARKED, SAVED_INVOICE, QUEUED_ROW, RESTORE, CLOSE, SIGN_OUT };

const char* name_of(Action a) {
  switch (a) {
    case Action::NEXT_SALE: return "Ctrl+N and the next sale by keys";
    case Action::NEW: return "New";
    case Action::PARKED: return "opening a parked invoice";
    case Action::SAVED_INVOICE: return "opening a saved invoice (F6)";
    case Action::QUEUED_ROW: return "editing a queued invoice";
    case Action::RESTORE: return "restoring a draft";
    case Action::CLOSE: return "closing the window";
    case Action::SIGN_OUT: return "signing out by keys";
  }
  return "";
}

std::size_t on_server(const Json& invoices, const std::string& txn) {
  std::size_t n = 0;
  for (const Json& inv : invoices)
    if (inv.value("client_txn_id", std::string()) == txn && !inv.value("deleted", false)) ++n;
  return n;
}

std::vector<std::string> codes_on_screen(MainWindow& w) {
  std::vector<std::string> out;
  for (const InvoiceRow& r : w.invoice().rows) out.push_back(r.code);
  return out;
}

class SaleInFlight : public SaleFlowTest {
 protected:
  // Up again, and answering: the listener comes back a moment after the switch.
  void bring_server_back() {
    server->control({{"down", false}});
    SaleFlowTest::wait_for([&] {
      try {
        repo->ping();
        return true;
      } catch (const std::exception&) {
        return false;
      }
    });
  }

  void run_all(Outcome outcome) {
    server->control({{"clear", true}});
    server->control({{"down", false}});
    _outcome = outcome;
    open_window(_timeout());
    bring_server_back();
    int round = 0;
    for (Action a : {Action::NEXT_SALE, Action::NEW, Action::PARKED, Action::SAVED_INVOICE,
                     Action::QUEUED_ROW, Action::RESTORE, Action::CLOSE, Action::SIGN_OUT}) {
      // Opening a parked or saved invoice needs the server, which this outcome takes away.
      if (outcome == Outcome::DOWN_ON_RETRY && (a == Action::PARKED || a == Action::SAVED_INVOICE))
        continue;
      run(a, round++);
      if (HasFatalFailure()) return;
    }
  }

  // One sale checked out under the outcome while the cashier does `action`.
  void run(Action action, int round) {
    SCOPED_TRACE(name_of(action));
    MainWindow* w = window.get();
    offline->note_reachable(true);  // each round starts online
    SaleScreenProbe::set_connection(*w, true);
    const std::string sale_code = products[round % products.size()];
    const std::string other_code = products[(round + 6) % products.size()];
    const int times = 1 + round / static_cast<int>(products.size());

    // What the action will bring onto the screen, made ready beforehand.
    long long parked_id = 0;
    std::string queued_txn;
    if (action == Action::PARKED) {
      add_codes({other_code});
      // Setting the scene, not what is tested: on a busy machine the park's answer can be
      // late or lost, which leaves the invoice on screen; park it again then.
      bool parked_now = false;
      for (int attempt = 0; attempt < 3 && !parked_now; ++attempt) {
        while (QMessageBox* b = SaleFlowTest::box()) b->close();
        w->park_invoice();
        parked_now = SaleFlowTest::wait_for([&] { return !w->invoice().has_content(); });
      }
      ASSERT_TRUE(parked_now);
      const Json parked = repo->temp_list("sale");
      ASSERT_FALSE(parked.empty());
      parked_id = parked.back().value("id", 0LL);
    }
    Json queued_payload;
    if (action == Action::QUEUED_ROW) {
      add_codes({other_code});
      queued_payload = SaleScreenProbe::document(*w).to_stored_payload();
      w->new_invoice();
    }
    if (_outcome == Outcome::POSSIBLE_DUPLICATE) {  // the same sale saved just before
      for (int i = 0; i < times; ++i) add_codes({sale_code});
      checkout_cash_by_keys();
      ASSERT_TRUE(SaleFlowTest::wait_for([&] {
        if (SaleFlowTest::box()) SaleFlowTest::answer(true);
        return w->sale_sessions().in_flight() == 0 && w->sale_sessions().waiting() == 0;
      }));
    }

    for (int i = 0; i < times; ++i) add_codes({sale_code});
    switch (_outcome) {
      case Outcome::SAVED:
      case Outcome::POSSIBLE_DUPLICATE:
        server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 1.2}, {"count", 1}}}});
        break;
      case Outcome::REPLY_LOST: server->control({{"drop_after_save", 1}}); break;
      case Outcome::DOWN_ON_RETRY:
      case Outcome::READ_TIMEOUT:
        server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 1.6}, {"count", 1}}}});
        break;
    }
    const std::size_t queued_before = offline->outbox().recent(1000).size();
    checkout_cash_by_keys();
    ASSERT_FALSE(w->invoice().has_content()) << "the screen must be free at once";
    // The sale's id: from its session, or from the outbox when a fast failure has already
    // queued it.
    std::string txn;
    if (!w->sale_sessions().sessions().empty()) {
      txn = w->sale_sessions().sessions().front().client_txn_id;
    } else {
      ASSERT_EQ(offline->outbox().recent(1000).size(), queued_before + 1);
      txn = offline->outbox().recent(1).front().client_txn_id;
    }
    if (_outcome == Outcome::DOWN_ON_RETRY) server->control({{"down", true}});

    std::vector<std::string> expected;  // what must be on screen when all is settled
    switch (action) {
      case Action::NEXT_SALE:
        QTest::keyClick(static_cast<QWidget*>(w->parts().entry->scan), Qt::Key_N,
                        Qt::ControlModifier);
        add_codes({other_code});
        expected = {other_code};
        break;
      case Action::NEW:
        QTest::mouseClick(w->parts().footer->new_invoice, Qt::LeftButton);
        add_codes({other_code});
        expected = {other_code};
        break;
      case Action::PARKED:
        w->open_parked(parked_id);
        if (_outcome != Outcome::DOWN_ON_RETRY) {
          ASSERT_TRUE(SaleFlowTest::wait_for([&] { return w->invoice().has_content(); }));
          expected = {other_code};
        }
        break;
      case Action::SAVED_INVOICE: {
        if (_outcome == Outcome::DOWN_ON_RETRY) break;
        const Json first = server->invoices().front();
        w->open_saved(first.value("invoice_no", 0LL));
        ASSERT_TRUE(SaleFlowTest::wait_for([&] { return w->invoice().is_editing(); }));
        expected = codes_on_screen(*w);
        break;
      }
      case Action::QUEUED_ROW:
        // Queued and opened at once, before a push can send it.
        queued_txn = offline->queue_invoice(queued_payload, "sale").first;
        w->open_queued(queued_txn);
        ASSERT_EQ(w->queued_txn(), queued_txn);
        expected = {other_code};
        break;
      case Action::RESTORE: {
        add_codes({other_code});
        const Json draft = SaleScreenProbe::document(*w).to_stored_payload();
        w->new_invoice();
        ASSERT_TRUE(drafts->save(draft));
        w->offer_draft_recovery();
        ASSERT_TRUE(SaleFlowTest::wait_for([] { return SaleFlowTest::box() != nullptr; }));
        SaleFlowTest::answer(true);
        expected = {other_code};
        break;
      }
      case Action::CLOSE:
        QTimer::singleShot(300, [] {
          if (SaleFlowTest::box()) SaleFlowTest::answer(true);
        });
        // The question may take long enough for the save to end meanwhile: the window
        // closes only when no sale is being saved at that moment.
        if (w->close())
          EXPECT_EQ(w->sale_sessions().in_flight(), 0) << "closed while a sale was being saved";
        else
          EXPECT_GT(w->sale_sessions().in_flight(), 0) << "close refused with nothing to wait for";
        break;
      case Action::SIGN_OUT:
        // Asked without blocking the screen; the answer decides, not the key.
        QTest::keyClick(static_cast<QWidget*>(w->parts().entry->scan), Qt::Key_Q,
                        Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(SaleFlowTest::wait_for([] { return SaleFlowTest::box() != nullptr; }));
        EXPECT_EQ(SaleFlowTest::box()->windowTitle(), "Sign out");
        SaleFlowTest::answer(true);
        if (!w->isVisible())
          EXPECT_EQ(w->sale_sessions().in_flight(), 0) << "signed out while a sale was being saved";
        else
          EXPECT_GT(w->sale_sessions().in_flight(), 0)
              << "sign-out refused with nothing to wait for";
        break;
    }

    // Let the answer come, whatever it is.
    ASSERT_TRUE(SaleFlowTest::wait_for(
        [&] {
          if (QMessageBox* b = SaleFlowTest::box()) {
            // The question about this sale, or the word that the server is away.
            const QString title = b->windowTitle();
            EXPECT_TRUE(title == "Possible duplicate" || title == "Server unreachable")
                << title.toStdString();
            SaleFlowTest::answer(true);
          }
          return w->sale_sessions().in_flight() == 0 && w->sale_sessions().waiting() == 0;
        },
        15000))
        << w->statusBar()->currentMessage().toStdString();
    if (_outcome == Outcome::DOWN_ON_RETRY) bring_server_back();

    if (action == Action::CLOSE || action == Action::SIGN_OUT) {
      ASSERT_TRUE(SaleFlowTest::wait_for([&] { return !w->isVisible(); }))
          << "the window closes by itself once the sale is saved";
      EXPECT_EQ(w->property(SIGNED_OUT_PROPERTY).toBool(), action == Action::SIGN_OUT)
          << "start-up signs in again after a sign-out, and quits after a close";
    } else {
      EXPECT_EQ(codes_on_screen(*w), expected) << "the screen was touched by the answer";
    }

    // The sale: on the server, or in the outbox to go there; never both as two sales.
    offline->note_reachable(true);
    SaleFlowTest::wait_for([&] {
      offline->sync_all();
      return offline->outbox().counts()["pending"] == 0;
    });
    EXPECT_EQ(on_server(server->invoices(), txn), 1u);
    const auto row = offline->outbox().get(txn);
    if (row) {
      EXPECT_EQ(row->status, "sent");
    }
    if (_outcome == Outcome::DOWN_ON_RETRY || _outcome == Outcome::REPLY_LOST) {
      EXPECT_TRUE(row);
    }
    // Nothing the action brought is lost.
    if (action == Action::QUEUED_ROW) {
      EXPECT_TRUE(offline->outbox().get(queued_txn));
    }
    if (action == Action::PARKED && expected.empty()) {
      bool still_parked = false;
      for (const Json& p : repo->temp_list("sale"))
        still_parked = still_parked || p.value("id", 0LL) == parked_id;
      EXPECT_TRUE(still_parked);
    }

    server->control({{"clear", true}});
    if (action == Action::CLOSE || action == Action::SIGN_OUT) {
      close_window();
      open_window(_timeout());
    } else {
      w->new_invoice();
    }
    settle();
  }

  double _timeout() const {
    return _outcome == Outcome::DOWN_ON_RETRY || _outcome == Outcome::READ_TIMEOUT ? 1.0 : 3.0;
  }

  Outcome _outcome = Outcome::SAVED;
};

TEST_F(SaleInFlight, AnAnswerThatComesActsOnItsOwnSaleOnly) { run_all(Outcome::SAVED); }
TEST_F(SaleInFlight, AReplyLostAfterTheSaveGoesToTheOutboxUnderTheSameId) {
  run_all(Outcome::REPLY_LOST);
}
TEST_F(SaleInFlight, AServerGoneOnTheRetryQueuesTheSaleOnce) { run_all(Outcome::DOWN_ON_RETRY); }
TEST_F(SaleInFlight, AReadTimeOutIsSentAgainUnderTheSameId) { run_all(Outcome::READ_TIMEOUT); }
TEST_F(SaleInFlight, APossibleDuplicateIsAskedAboutThatSale) {
  run_all(Outcome::POSSIBLE_DUPLICATE);
}

// A till killed while a save was out finishes that sale at the next start under the same
// id: the server holds it once.
TEST_F(SaleInFlight, ASaleInFlightWhenTheTillStoppedIsFinishedOnceAtTheNextStart) {
  open_window(1.0);
  server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 1.6}, {"count", 1}}}});
  add_codes({"P107"});
  checkout_cash_by_keys();
  const std::string txn = window->sale_sessions().sessions().front().client_txn_id;
  // What a kill leaves: the file of sales in flight, and no answer ever delivered.
  const std::vector<SaleSession> left = SaleSessionStore(dir.path().toStdString()).load();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front().client_txn_id, txn);
  close_window();
  QTest::qWait(2000);  // the first attempt is on the server by now
  ASSERT_EQ(on_server(server->invoices(), txn), 1u);
  open_window(3.0);
  ASSERT_TRUE(wait_saw("was already saved")) << window->statusBar()->currentMessage().toStdString();
  EXPECT_EQ(on_server(server->invoices(), txn), 1u);
  EXPECT_TRUE(SaleSessionStore(dir.path().toStdString()).load().empty());
}

// The lines of a sale changed after an attempt whose answer was lost: the server is asked
// first, and a receipt never shows lines the server did not store.
TEST_F(SaleInFlight, AnEditAfterALostReplyAsksTheServerAndNeverPrintsOtherLines) {
  open_window(1.0);
  // The draft a till leaves when a sale taken back after a lost reply was on screen.
  add_codes({"P108"});
  const Json first = SaleScreenProbe::document(*window).to_payload();
  const std::string txn = Repository::new_txn_id();
  const Json saved = repo->save_invoice(first, txn);  // the attempt that did get through
  const long long number = saved.value("invoice_no", 0LL);
  ASSERT_GT(number, 0);
  ASSERT_TRUE(drafts->save(SaleScreenProbe::document(*window).to_stored_payload(), std::nullopt, 0,
                           0, "", txn, payload_fingerprint(first)));
  close_window();
  open_window(3.0);
  ASSERT_TRUE(wait_for([] { return box() != nullptr; }));
  answer(true);  // restore it
  ASSERT_EQ(window->pending_txn_id(), txn);
  add_codes({"P109"});  // the lines change
  const std::size_t jobs = printer->jobs().size();
  QTest::mouseClick(window->parts().footer->save, Qt::LeftButton);
  if (box() && box()->windowTitle() == "Confirm") answer(true);
  ASSERT_TRUE(wait_for([] { return box() && box()->windowTitle() == "Already on the server"; }));
  EXPECT_TRUE(box()->text().contains(QString::number(number)));
  answer(true);
  EXPECT_EQ(window->invoice().invoice_no.value_or(0), number);
  EXPECT_EQ(window->invoice().rows.size(), 2u);
  EXPECT_EQ(on_server(server->invoices(), txn), 1u);
  EXPECT_EQ(printer->jobs().size(), jobs) << "nothing printed with lines the server lacks";
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

// Closing the screen while a catalogue sync and a save are held by the server is instant,
// and the jobs finishing afterwards touch nothing the window owned (run under the address
// sanitizer, a job holding a freed pointer fails the test).
TEST_F(SaleInFlight, ClosingWhileASyncAndASaveAreHeldIsInstantAndSafe) {
  open_window(3.0);
  add_codes({"P110"});
  ASSERT_TRUE(wait_for([&] { return !window->syncing(); }));  // the sync at opening is over
  server->control({{"delay", {{"path", "sync/"}, {"seconds", 2.5}, {"count", 1}}}});
  server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 2.5}, {"count", 1}}}});
  window->sync_catalogue(true);
  ASSERT_TRUE(window->syncing());
  checkout_cash_by_keys();
  ASSERT_EQ(window->sale_sessions().in_flight(), 1);
  ASSERT_TRUE(window->syncing());
  ASSERT_GE(window->tasks().live_count(), 2);
  QElapsedTimer clock;
  clock.start();
  window.reset();  // what closing the till does once the cashier has said so
  EXPECT_LT(clock.elapsed(), 500);
  // The jobs finish with the window gone; start-up waits for them before closing the stores.
  EXPECT_TRUE(TaskRunner::wait_for_orphans(15000));
  // The held save is on the server; the sale is still on disk to be settled at next start.
  EXPECT_FALSE(SaleSessionStore(dir.path().toStdString()).load().empty());
}

// A reprint of a sent row from the queue window is a copy: it never opens the drawer.
TEST_F(SaleInFlight, AReprintFromTheQueueWindowNeverOpensTheDrawer) {
  open_window(3.0);
  OutboxRow row;
  row.invoice_no = 4711;
  row.saletype = "cash";
  row.payload = {{"saletype", "cash"}, {"products", Json::array()}, {"grand_total", 10}};
  window->reprint_offline_row(row);
  ASSERT_TRUE(printer->wait_jobs(1));
  const std::string job = printer->jobs().front();
  EXPECT_EQ(job.find(DRAWER_PULSE), std::string::npos);
}

// The queue window lists the sales still being saved, so a cashier looking for a sale that
// is neither on the server nor queued yet finds it there; the line goes once it is saved.
TEST_F(SaleInFlight, TheQueueWindowListsTheSalesBeingSaved) {
  open_window(3.0);
  server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 1.5}, {"count", 1}}}});
  add_codes({"P104", "P109", "P111"});  // no earlier test sells these together
  checkout_cash_by_keys();
  ASSERT_EQ(window->sale_sessions().in_flight(), 1);
  const QString mine = QString("Sale %1 ").arg(window->sale_sessions().sessions().back().id);
  QTest::keyClick(static_cast<QWidget*>(window->parts().entry->scan), Qt::Key_Q,
                  Qt::ControlModifier);
  auto* dialog = qobject_cast<OutboxDialog*>(modal());
  ASSERT_NE(dialog, nullptr);
  auto* line = dialog->findChild<QLabel*>("outboxInFlight");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_TRUE(line->text().contains(QString::fromUtf8("Saving\xE2\x80\xA6")))
      << line->text().toStdString();
  EXPECT_TRUE(line->text().contains(mine)) << line->text().toStdString();
  ASSERT_TRUE(wait_for([&] { return window->sale_sessions().in_flight() == 0; }, 8000));
  // Gone once saved (a sale an earlier test left waiting may still be listed).
  EXPECT_FALSE(line->isVisible() && line->text().contains(mine)) << line->text().toStdString();
  dialog->close();
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

// Pictures of a sale being saved: the status pill and the list of sales being saved.
TEST_F(SaleInFlight, Screenshots) {
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "set KOVA_SCREENSHOT_DIR to write screenshots";
  open_window(15.0);
  server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 10.0}, {"count", 1}}}});
  add_codes({"P101", "P102"});
  checkout_cash_by_keys();
  // The next customer's sale, scanned while the first is saved.
  QTest::keyClicks(window->parts().entry->scan, "P103");
  QTest::keyClick(window->parts().entry->scan, Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return window->invoice().has_content(); }));
  settle();
  EXPECT_TRUE(window->grab().save(QString::fromUtf8(out) + "/sale_in_flight_pill.png"));
  QTest::keyClick(static_cast<QWidget*>(window->parts().entry->scan), Qt::Key_H,
                  Qt::ControlModifier | Qt::ShiftModifier);
  settle();
  QWidget* list = modal();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->grab().save(QString::fromUtf8(out) + "/sale_in_flight_list.png"));
  list->close();
  ASSERT_TRUE(wait_saw(" saved.", 20000));
}

}  // namespace
}  // namespace kova::test
