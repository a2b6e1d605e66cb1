// Saving through the sale window against the demo server with its fault switches: the
// server save and its receipt, a lost answer saved again, the duplicate question, the
// offline queue and its window, forced offline mode.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include "core/settings.h"
#include "printing/cash_drawer.h"
#include "printing/escpos_text_view.h"
#include "sale_flow_fixture.h"
#include "ui/outbox/outbox_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/sale_sessions.h"

namespace kova::test {
namespace {

using SaleSave = SaleFlowTest;

std::string status_text(MainWindow& w) { return w.statusBar()->currentMessage().toStdString(); }

// The length is compared first because the sizes are unsigned: with a shorter text the subtraction
// would wrap round and compare() would throw. The tests use this to see whether a print job ends
// with the drawer pulse.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts the invoices not marked deleted that carry this id. One means the sale is held once; two
// would mean that a resend was stored as a second invoice.
std::size_t invoices_with_txn(const Json& invoices, const std::string& txn) {
  std::size_t n = 0;
  for (const Json& inv : invoices)
    if (inv.value("client_txn_id", std::string()) == txn && !inv.value("deleted", false)) ++n;
  return n;
}

// Follows one sale from the scan to the server, the printer and the reprint. Saving and printing
// finish at their own pace, so each is waited for before its result is read.
TEST_F(SaleSave, AnOnlineCashSaleIsSavedPrintedAndOpensTheDrawer) {
  open_window();
  // The new sale is measured against this count, so invoices the server already holds do not
  // matter.
  const std::size_t before = server->invoices().size();
  add_codes({"P101", "P102"});
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_saw(" saved.")) << status_text(*window);
  EXPECT_FALSE(window->invoice().has_content());
  const Json invoices = server->invoices();
  ASSERT_EQ(invoices.size(), before + 1);
  const long long number = invoices.back().value("invoice_no", 0LL);
  ASSERT_TRUE(printer->wait_jobs(1));
  const std::string job = printer->jobs().front();
  EXPECT_TRUE(ends_with(job, DRAWER_PULSE));
  const std::string text = escpos_text_view(job);
  EXPECT_NE(text.find(std::to_string(number)), std::string::npos) << text;
  // Only the first ten characters of the name are looked for, so a receipt that cuts or wraps a
  // longer name still matches.
  EXPECT_NE(text.find(repo->scan_barcode("P101").value("name", std::string()).substr(0, 10)),
            std::string::npos)
      << text;
  // Ctrl+L prints the kept copy again, without the drawer.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_L, Qt::ControlModifier);
  // The count covers all jobs since the test began: the receipt is job 0 and the reprint is job 1.
  ASSERT_TRUE(printer->wait_jobs(2));
  EXPECT_FALSE(ends_with(printer->jobs()[1], DRAWER_PULSE));
  EXPECT_NE(escpos_text_view(printer->jobs()[1]).find(std::to_string(number)), std::string::npos);
  // The reprint says so; the original did not.
  EXPECT_EQ(text.find("REPRINT"), std::string::npos);
  EXPECT_NE(escpos_text_view(printer->jobs()[1]).find("REPRINT"), std::string::npos);
}

// With the setting on, the pulse follows the cash. Without payment rows the sale type decides:
// cash and cash_return open the drawer, the credit types do not. With rows, account 1 counts as
// cash and account 2 as bank. A card payment of 600 on a bill of 500 opens it too, because 100
// goes back as change; an exact 500 does not.
TEST_F(SaleSave, TheDrawerOpensWheneverCashIsTakenOrGivenAndTheSettingAllows) {
  open_window();
  const Json cash = {{"bank_id", 1}, {"amount", 500}};
  const Json bank = {{"bank_id", 2}, {"amount", 500}};
  struct Case {
    const char* what;
    const char* saletype;
    Json payments;
    double received;
    bool setting;
    bool pulse;
  } const cases[] = {
      {"cash sale", "cash", Json::array(), 0, true, true},
      {"cash return", "cash_return", Json::array(), 0, true, true},
      {"credit, nothing paid", "credit", Json::array(), 0, true, false},
      {"credit return", "credit_return", Json::array(), 0, true, false},
      {"cash sale, drawer switched off", "cash", Json::array(), 0, false, false},
      {"credit, part paid in cash", "credit", {cash}, 500, true, true},
      {"credit, cash and bank", "credit", {cash, bank}, 1000, true, true},
      {"credit, bank only", "credit", {bank}, 500, true, false},
      {"cash sale by card, exact", "cash", {bank}, 500, true, false},
      {"cash sale by card, change given",
       "cash",
       {{{"bank_id", 2}, {"amount", 600}}},
       600,
       true,
       true},
      {"cash return refunded to the bank", "cash_return", {bank}, 500, true, false},
  };
  std::size_t jobs = 0;
  for (const Case& c : cases) {
    Settings s = Settings::load();
    // The setting is saved before each print, so every case starts from its own value and not from
    // that of the case before.
    s["open_cash_drawer"] = c.setting;
    ASSERT_TRUE(s.save());
    Json payload = {{"saletype", c.saletype},
                    {"products", Json::array()},
                    {"grand_total", 500},
                    {"bank_payments", c.payments}};
    // The field is left out when nothing was received, so those cases also cover a payload without
    // it.
    if (c.received > 0) payload["total_received_all"] = c.received;
    // The payload goes straight to the printing step, so no case needs a checkout.
    window->print_receipt_payload(payload, "77", true);
    // The expected total rises by one for each case. Waiting for it makes back() the job of this
    // case and not the previous one, and a case without a pulse must still print.
    ASSERT_TRUE(printer->wait_jobs(++jobs)) << c.what;
    EXPECT_EQ(ends_with(printer->jobs().back(), DRAWER_PULSE), c.pulse) << c.what;
  }
  // F9 opens the drawer on its own: the job is the pulse alone.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_F9);
  // The last case left the setting on, so F9 is tried with the drawer allowed.
  ASSERT_TRUE(printer->wait_jobs(++jobs));
  EXPECT_EQ(printer->jobs().back(), DRAWER_PULSE);
  // No-break spaces in the legend are turned into plain ones first, otherwise the search for "F9
  // Drawer" could miss.
  EXPECT_TRUE(
      QString(window->parts().legend->text()).replace(QChar(0x00A0), ' ').contains("F9 Drawer"));
}

// A save whose answer does not come in time is sent again by itself under the same id; the
// cashier is already on the next sale, and the server holds the sale once.
TEST_F(SaleSave, ALostAnswerIsSentAgainUnderTheSameIdAndStaysOneInvoice) {
  open_window(2.0);
  // Only the first call to invoice/save is held, for 3.5 seconds, which is longer than the 2.0
  // given to open_window. The resend meets no delay.
  server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 3.5}, {"count", 1}}}});
  const std::size_t before = server->invoices().size();
  add_codes({"P103"});
  // Read before checkout, which empties the screen.
  const double total = static_cast<double>(window->invoice().totals.grand_total);
  checkout_cash_by_keys();
  EXPECT_FALSE(window->invoice().has_content());  // the next sale can start at once
  ASSERT_EQ(window->sale_sessions().in_flight(), 1);
  // Taken while the sale is still in flight; the server's invoices are later counted by this id.
  const std::string txn = window->sale_sessions().sessions().front().client_txn_id;
  add_codes({"P101"});  // scanned while the first sale waits for its answer
  // The first attempt was stored and its reply held: the retry is recognised as a repeat.
  ASSERT_TRUE(wait_saw("was already saved \xE2\x80\x94 the earlier attempt did get through."))
      << status_text(*window);
  QTest::qWait(2000);  // the held first attempt reaches the server too
  const Json invoices = server->invoices();
  EXPECT_EQ(invoices_with_txn(invoices, txn), 1u);
  // The count by id would miss a copy stored under another id; the overall count catches it.
  ASSERT_EQ(invoices.size(), before + 1);
  // The stored total must be that of the first sale (P103), not of the P101 scanned while it
  // waited.
  EXPECT_DOUBLE_EQ(invoices.back().value("grand_total", 0.0), total);
  EXPECT_EQ(window->invoice().rows.size(), 1u);  // the next sale is still on screen
  // A late answer must not also put the sale in the offline queue, which would send it by a second
  // route.
  EXPECT_EQ(offline->outbox().counts()["pending"], 0);
  EXPECT_FALSE(box());
}

// Two sales with the same lines are rung up one after the other. The second raises the question,
// which is answered No and, on the next save, Yes.
TEST_F(SaleSave, APossibleDuplicateNamesTheSaleAndNoBringsItBackAndYesSaves) {
  open_window();
  add_codes({"P104", "P105"});
  checkout_cash_by_keys();
  // The first sale must be finished before the count below is taken, or its own arrival would look
  // like a saved duplicate.
  ASSERT_TRUE(wait_for([&] {
    return window->parts().footer->last_invoice->isVisible() &&
           window->sale_sessions().in_flight() == 0;
  }));
  const std::size_t before = server->invoices().size();
  add_codes({"P104", "P105"});
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_for([&] { return box() && box()->windowTitle() == "Possible duplicate"; }));
  EXPECT_TRUE(box()->text().contains("Save it anyway?"));
  EXPECT_TRUE(box()->text().startsWith("Sale 2 at ")) << box()->text().toStdString();
  EXPECT_TRUE(box()->text().contains("2 line(s)")) << box()->text().toStdString();
  answer(false);
  settle();
  EXPECT_EQ(window->invoice().rows.size(), 2u);  // back on the empty screen
  EXPECT_EQ(server->invoices().size(), before) << server->invoices().dump();
  // Saving again asks again; Yes sends it with the confirmation.
  QTest::mouseClick(window->parts().footer->save, Qt::LeftButton);
  // The save button may put its own confirmation first; it is answered only if it appears, so that
  // the duplicate question can follow.
  if (box() && box()->windowTitle() == "Confirm") answer(true);
  ASSERT_TRUE(wait_for([&] { return box() && box()->windowTitle() == "Possible duplicate"; }));
  // Read while the question is open, to check that the confirmed save is stored under this same
  // id.
  const std::string txn = window->sale_sessions().sessions().front().client_txn_id;
  // Forgets the messages so far; otherwise the " saved." of the first sale would satisfy the wait
  // below at once.
  messages.clear();
  answer(true);
  ASSERT_TRUE(wait_saw(" saved.")) << status_text(*window);
  EXPECT_EQ(server->invoices().size(), before + 1);
  EXPECT_EQ(invoices_with_txn(server->invoices(), txn), 1u);
}

// Takes one sale through the whole offline path: queued with a slip, pushed when the server
// returns, then listed as sent in the queue window.
TEST_F(SaleSave, OfflineSaleQueuesWithASlipAndIsPushedWhenTheServerIsBack) {
  open_window(2.0);
  add_codes({"P106"});
  server->control({{"down", true}});
  // Tells the window directly that the network failed, so the sale starts offline without first
  // waiting for a call to fail.
  window->on_network_result(false);
  EXPECT_TRUE(window->parts().status.connection_pill->text().contains("invoices will queue"));
  // Kept now because checkout clears the invoice; it is compared with the total the server holds
  // after the push.
  const long long total = static_cast<long long>(window->invoice().totals.grand_total);
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_saw("Saved offline as OFF-T1-")) << status_text(*window);
  EXPECT_FALSE(window->invoice().has_content());
  EXPECT_TRUE(window->parts().status.queue_pill->isVisible());
  EXPECT_EQ(window->parts().status.queue_pill->text(), "1 queued");
  ASSERT_TRUE(printer->wait_jobs(1));
  const std::string slip_receipt = escpos_text_view(printer->jobs().front());
  EXPECT_NE(slip_receipt.find("OFF-T1-"), std::string::npos) << slip_receipt;
  // Cash is taken offline as well, so the slip ends with the drawer pulse like an online receipt.
  EXPECT_TRUE(ends_with(printer->jobs().front(), DRAWER_PULSE));
  // Ctrl+L has nothing to reprint after an offline save.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(saw("Nothing has been saved yet to reprint."));

  // The server has to answer again before the probe, or the probe would only find it down.
  server->control({{"down", false}});
  window->probe_reconnect();
  // The reconnection pushes at once; a result from a call begun while the server was away
  // can arrive after it, so the push timer's round (every minute in the till) comes sooner.
  ASSERT_TRUE(wait_for(
      [&] {
        if (offline->outbox().counts()["sent"] == 1) return true;
        // A push is started only when none is running and the till counts as online; while it
        // still counts as offline, the next line probes again instead.
        if (!window->pushing() && !offline->offline()) window->push_queue();
        if (offline->offline()) window->probe_reconnect();
        return false;
      },
      10000));
  ASSERT_TRUE(wait_for([&] { return !window->parts().status.queue_pill->isVisible(); }));
  const OutboxRow row = offline->outbox().recent(1).front();
  // The queued row has taken on an invoice number, which the queue window must show below.
  const long long number = row.invoice_no;
  EXPECT_GT(number, 0);
  EXPECT_EQ(static_cast<long long>(server->invoices().back().value("grand_total", 0.0)), total);

  QTest::keyClick(window->parts().entry->scan, Qt::Key_Q, Qt::ControlModifier);
  settle();
  auto* dialog = qobject_cast<OutboxDialog*>(modal());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->table->rowCount(), 0);  // sent rows are hidden at first
  dialog->show_sent->setChecked(true);
  ASSERT_EQ(dialog->table->rowCount(), 1);
  EXPECT_EQ(dialog->table->item(0, 5)->text(), "Sent");
  EXPECT_EQ(dialog->table->item(0, 6)->text(), QString::number(number));
  // The widgets in the last columns depend on the state of the row: a sent one has none in column
  // 8 but has one in column 9.
  EXPECT_EQ(dialog->table->cellWidget(0, 8), nullptr);
  EXPECT_NE(dialog->table->cellWidget(0, 9), nullptr);
  EXPECT_TRUE(dialog->summary->text().startsWith("0 waiting (0)"));
}

// One queued sale is edited, saved back and discarded. The server stays up throughout, so the sale
// is queued only because offline mode is forced.
TEST_F(SaleSave, AWaitingRowIsEditedThenDiscardedFromTheQueueWindow) {
  open_window();
  // The same keys switch forced mode on here and off at the end. The choice is also written to the
  // settings, which are loaded afresh to check it.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(window->parts().status.connection_pill->text().contains("forced"));
  EXPECT_TRUE(Settings::load().get_bool("offline_first"));
  add_codes({"P107"});
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_for([&] { return offline->outbox().counts()["pending"] == 1; }))
      << (box() ? box()->windowTitle().toStdString() + ": " + box()->text().toStdString()
                : status_text(*window));
  // This copy keeps the id and the offline number as they were before the edit, for the comparison
  // afterwards.
  const OutboxRow row = offline->outbox().pending(1).front();
  const std::string txn = row.client_txn_id;

  QTest::keyClick(window->parts().entry->scan, Qt::Key_Q, Qt::ControlModifier);
  settle();
  auto* dialog = qobject_cast<OutboxDialog*>(modal());
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->table->rowCount(), 1);
  EXPECT_EQ(dialog->table->item(0, 5)->text(), "Waiting to send");
  // Edit and Discard act on the selected row, so one is selected before either button is used.
  dialog->table->selectRow(0);
  ASSERT_TRUE(dialog->edit_button->isEnabled());
  dialog->edit_button->click();
  settle();
  EXPECT_EQ(modal(), nullptr);
  // The window remembers which queued sale it is editing; this is the link by which saving updates
  // that row.
  EXPECT_EQ(window->queued_txn(), txn);
  EXPECT_TRUE(window->parts().header->invoice_no->text().endsWith("(queued)"));
  ASSERT_EQ(window->invoice().rows.size(), 1u);

  add_codes({"P108"});
  QTest::mouseClick(window->parts().footer->save, Qt::LeftButton);
  if (box() && box()->windowTitle() == "Confirm") answer(true);
  ASSERT_TRUE(wait_for([&] { return !window->invoice().has_content(); }));
  // Still one row: the edited sale took the place of the old one. It now has two items, P107 and
  // P108, under the same id and offline number.
  EXPECT_EQ(offline->outbox().counts()["pending"], 1);
  const OutboxRow edited = *offline->outbox().get(txn);
  EXPECT_EQ(edited.item_count, 2);
  EXPECT_EQ(edited.offline_no, row.offline_no);

  settle();
  QTest::keyClick(window->parts().entry->scan, Qt::Key_Q, Qt::ControlModifier);
  settle();
  // Editing closed the first queue window, so the pointer is fetched again for the newly opened
  // one.
  dialog = qobject_cast<OutboxDialog*>(modal());
  ASSERT_NE(dialog, nullptr);
  dialog->table->selectRow(0);
  ASSERT_TRUE(dialog->discard_button->isEnabled());
  dialog->discard_button->click();
  ASSERT_TRUE(box() != nullptr);
  EXPECT_EQ(box()->windowTitle(), "Discard invoice");
  EXPECT_TRUE(box()->text().contains("This sale exists nowhere else."));
  answer(true);
  EXPECT_FALSE(offline->outbox().get(txn).has_value());
  EXPECT_EQ(dialog->table->rowCount(), 0);
  dialog->close_button->click();
  settle();

  // Back online: nothing of the discarded sale reaches the server.
  const std::size_t before = server->invoices().size();
  QTest::keyClick(window->parts().entry->scan, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(window->parts().status.connection_pill->text(), "Online");
  EXPECT_FALSE(Settings::load().get_bool("offline_first"));
  // Something that must not happen cannot be waited for, so a short pause gives a leftover row
  // time to be pushed before the count is compared.
  QTest::qWait(300);
  EXPECT_EQ(server->invoices().size(), before);
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

// SaleSave is still known here because the unnamed namespaces of one translation unit are the same
// namespace.
TEST_F(SaleSave, AReceiptPrintedToAFileGetsATextViewAndAPictureBeside) {
  open_window();
  Settings s = Settings::load();
  s["printer_type"] = "file";
  // For this printer type the address is a path; the text view and the picture take the same name
  // with .txt and .png added.
  s["printer_address"] = dir.filePath("demo.bin").toStdString();
  ASSERT_TRUE(s.save());
  add_codes({"P101"});
  // The payload comes from the invoice on screen, which is never checked out; the number 4242 is
  // simply passed in and looked for in the text view.
  window->print_receipt_payload(SaleScreenProbe::document(*window).to_payload(), "4242", true);
  // Only the picture is waited for and the other two are read straight after, so they must be
  // written by the time it appears.
  ASSERT_TRUE(wait_for([&] { return QFile::exists(dir.filePath("demo.bin.png")); }));
  QFile text(dir.filePath("demo.bin.txt"));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_TRUE(text.readAll().contains("4242"));
  QFile bytes(dir.filePath("demo.bin"));
  ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
  // The drawer pulse is part of the bytes written to disk too, again at the very end.
  EXPECT_TRUE(bytes.readAll().endsWith(QByteArray::fromStdString(DRAWER_PULSE)));
}

}  // namespace
}  // namespace kova::test
