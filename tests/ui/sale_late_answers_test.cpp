// Answers that come back after the cashier moved on: each acts on what its request was
// about, and never on the invoice the screen shows by then.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <algorithm>
#include <utility>

#include "sale_flow_fixture.h"
#include "ui/sale/checkout_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/parked_panel.h"
#include "ui/sale/return_picker.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/sale_sessions.h"
#include "ui/search/new_customer_dialog.h"

namespace kova::test {
namespace {

using SaleLateAnswers = SaleFlowTest;

// Holds back one chosen answer of the demo server and acts on the window before it arrives; the
// parked-panel test alone works without a delay. A test sets its scene at normal speed, arms a
// delay that counts for one request, sends that request and moves on. It then waits for the answer
// to be dealt with, often by waiting until no background task is live, before it judges the
// screen. The server is shared by the suite, so totals are compared with counts taken beforehand.
// Codes are read from the top row down, where the newest scan stands first.
std::vector<std::string> codes_of(const MainWindow& w) {
  std::vector<std::string> out;
  for (const InvoiceRow& r : w.invoice().rows) out.push_back(r.code);
  return out;
}

// Unlike add_codes, this returns without waiting for the row, so the look-up is still out when the
// test goes on.
void type_scan(MainWindow& w, const char* code) {
  QTest::keyClicks(w.parts().entry->scan, code);
  QTest::keyClick(w.parts().entry->scan, Qt::Key_Return);
}

TEST_F(SaleLateAnswers, ASaleIsNotCheckedOutOrParkedWhileAScannedCodeIsStillBeingLookedUp) {
  open_window(3.0);
  add_codes({"P101"});
  // Armed after P101 has landed, since the count of 1 would otherwise be used up by that look-up.
  // All four keys below must be tried within the 1.5 seconds.
  server->control({{"delay", {{"path", "/products/barcode"}, {"seconds", 1.5}, {"count", 1}}}});
  type_scan(*window, "P102");
  settle();

  struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  } const keys[] = {{"End", Qt::Key_End, Qt::NoModifier},
                    {"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
                    {"Alt+T", Qt::Key_T, Qt::AltModifier},
                    {"F8", Qt::Key_F8, Qt::NoModifier}};
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    // Cleared before each key, so the message read below is this key's own and not one left from
    // the round before.
    window->statusBar()->clearMessage();
    QTest::keyClick(window->parts().entry->scan, k.key, k.mods);
    settle();
    EXPECT_EQ(modal(), nullptr);
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("P102 is still being looked up"));
    EXPECT_EQ(codes_of(*window), std::vector<std::string>{"P101"});
  }
  ASSERT_TRUE(wait_for([&] { return window->invoice().rows.size() == 2; }));
  // The refused keys did not disturb the look-up: P102 still lands, above P101.
  EXPECT_EQ(codes_of(*window), (std::vector<std::string>{"P102", "P101"}));
  // Once it landed, the checkout takes the whole basket.
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_saw(" saved."));
  const Json saved = server->invoices().back();
  EXPECT_EQ(saved.value("items", Json::array()).size(), 2u);
  EXPECT_TRUE(window->invoice().rows.empty());
}

TEST_F(SaleLateAnswers, AScanAnsweredAfterTheInvoiceWasClearedNeverLandsOnTheNextOne) {
  open_window(3.0);
  add_codes({"P101"});
  server->control({{"delay", {{"path", "/products/barcode"}, {"seconds", 1.2}, {"count", 1}}}});
  type_scan(*window, "P103");
  settle();
  // P101 is on the invoice, so Ctrl+N asks before clearing. The look-up of P103 stays out across
  // the question and the clearing.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_N, Qt::ControlModifier);
  settle();
  ASSERT_NE(box(), nullptr);
  answer(true);  // clear it
  settle();
  ASSERT_TRUE(window->invoice().rows.empty());
  // The late answer shows up as a message box that names the code, not as a row. Waiting for the
  // box also proves the answer came, so the empty invoice checked after it means something.
  ASSERT_TRUE(wait_for([&] { return box() != nullptr; }, 6000));
  EXPECT_EQ(box()->windowTitle(), "Scan not added");
  EXPECT_TRUE(box()->text().contains("'P103'"));
  answer(true);
  EXPECT_TRUE(window->invoice().rows.empty());
  // A code scanned for the new invoice lands on it as usual.
  add_codes({"P104"});
  EXPECT_EQ(codes_of(*window), std::vector<std::string>{"P104"});
}

TEST_F(SaleLateAnswers, AWalkInLookUpFillsNothingOnAnotherInvoiceNorOverWhatWasTypedSince) {
  open_window(3.0);
  SaleHeader* h = window->parts().header;
  // A sale to a walk-in customer, so the phone has an earlier invoice.
  QTest::keyClicks(h->customer, "Ayesha Khan");
  QTest::keyClicks(h->phone, "03001234567");
  add_codes({"P101"});
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_saw(" saved."));
  // The header is blank again after the sale. look_up types into the phone box without clearing
  // it, so a number left there would run together with the new one.
  ASSERT_TRUE(h->phone->text().isEmpty());

  auto look_up = [&] {
    h->phone->setFocus();
    QTest::keyClicks(h->phone, "03001234567");
    QTest::keyClick(h->phone, Qt::Key_Return);
  };
  // Done without a delay first, to show that the server knows this phone. Without that, the empty
  // name further down could simply mean that nothing was found.
  look_up();  // answered on its own invoice: the name is filled in
  ASSERT_TRUE(wait_for([&] { return h->customer->text() == "Ayesha Khan"; }));
  window->new_invoice();

  server->control({{"delay", {{"path", "cash-customer/lookup"}, {"seconds", 1.0}, {"count", 1}}}});
  look_up();
  settle();
  QTest::keyClick(window->parts().entry->scan, Qt::Key_N, Qt::ControlModifier);  // no lines
  settle();
  // The empty boxes prove something only once the answer has been handled, so the test waits for
  // the task to end and lets pending events run before it looks.
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }, 6000));
  settle();
  EXPECT_EQ(h->customer->text(), "");
  EXPECT_EQ(h->address->text(), "");
  EXPECT_EQ(window->invoice().cash_customer_name, "");

  // A name typed while the look-up is out is what the cashier meant: it stays.
  server->control({{"delay", {{"path", "cash-customer/lookup"}, {"seconds", 1.0}, {"count", 1}}}});
  look_up();
  settle();
  h->customer->setFocus();
  QTest::keyClicks(h->customer, "Ayesha K. Malik");
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }, 6000));
  settle();
  // Both the box and the invoice behind it are checked, because an answer could overwrite one and
  // leave the other.
  EXPECT_EQ(h->customer->text(), "Ayesha K. Malik");
  EXPECT_EQ(window->invoice().cash_customer_name, "Ayesha K. Malik");
}

TEST_F(SaleLateAnswers, ANewCustomerSavedAfterTheInvoiceChangedIsNotPutOnTheNextOne) {
  open_window(3.0);
  SaleHeader* h = window->parts().header;
  const int credit = h->sale_type->findData("credit");
  // findData gives -1 for a value the list lacks, and setting that index would leave no sale type
  // chosen.
  ASSERT_GE(credit, 0);
  h->sale_type->setCurrentIndex(credit);
  settle();
  struct Case {
    const char* name;
    bool move_on;
  } const cases[] = {{"still on screen", false}, {"invoice cleared meanwhile", true}};
  // Numbers the names, "Late Traders 1" and "Late Traders 2", so the two rounds do not create the
  // same customer twice.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->new_invoice();
    const QString customer = QString("Late Traders %1").arg(++n);
    server->control({{"delay", {{"path", "customers/create"}, {"seconds", 1.0}, {"count", 1}}}});
    h->new_customer->click();
    settle();
    auto* form = qobject_cast<NewCustomerDialog*>(modal());
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->name_box, customer);
    form->submit();
    settle();
    // The form has been submitted and its answer is held for a second, so the invoice it was
    // opened for is gone when the customer comes back.
    if (c.move_on) window->new_invoice();
    ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }, 6000));
    settle();
    if (c.move_on) {
      // An id of 0 means no customer is set. The cashier is told by message that the new customer
      // was left off this invoice.
      EXPECT_EQ(window->invoice().customer_id, 0);
      EXPECT_EQ(h->customer->text(), "");
      EXPECT_TRUE(saw("was not put on this one"));
    } else {
      EXPECT_NE(window->invoice().customer_id, 0);
      EXPECT_EQ(h->customer->text(), customer);
    }
  }
}

TEST_F(SaleLateAnswers, TheReturnPickerShowsTheInvoiceChosenLastAndAReturnNamesOneSale) {
  open_window(3.0);
  add_codes({"P101"});
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_saw(" saved."));
  add_codes({"P102", "P103"});
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_for([&] { return server->invoices().size() >= 2; }));
  const Json all = server->invoices();
  // Counted from the end, so older invoices do not matter: of five, index 3 is taken as the P101
  // sale and index 4 as the one with two lines.
  const long long first = all[all.size() - 2].value("invoice_no", 0LL);
  const long long second = all.back().value("invoice_no", 0LL);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);

  const int cash_return = window->parts().header->sale_type->findData("cash_return");
  ASSERT_GE(cash_return, 0);
  window->parts().header->sale_type->setCurrentIndex(cash_return);
  settle();
  add_codes({"P104"});  // a line typed onto the return before the picker
  // F5 opens the picker, but a line is already on the return and the picker's lines would replace
  // it, so the question comes first.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_F5);
  settle();
  ASSERT_NE(box(), nullptr);
  EXPECT_EQ(box()->windowTitle(), "Replace lines");
  answer(false);  // No: the line stays and no picker opens
  settle();
  EXPECT_EQ(modal(), nullptr);
  EXPECT_EQ(codes_of(*window), std::vector<std::string>{"P104"});

  QTest::keyClick(window->parts().entry->scan, Qt::Key_F5);
  settle();
  answer(true);
  settle();
  auto* picker = qobject_cast<ReturnPickerDialog*>(modal());
  ASSERT_NE(picker, nullptr);
  // The first choice answers late, after the second: the second stays shown.
  server->control(
      {{"delay",
        {{"path", "/invoice/" + std::to_string(first) + "/"}, {"seconds", 1.2}, {"count", 1}}}});
  // The invoice number in the delayed path ties the delay to the first choice; the second load is
  // sent straight after and overtakes it.
  picker->load_invoice(first);
  picker->load_invoice(second);
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }, 6000));
  settle();
  EXPECT_TRUE(picker->invoice_label->text().startsWith(QString("Invoice %1").arg(second)));
  // The second sale has two lines and the first has one, so the row count also shows whose lines
  // are in the table.
  ASSERT_EQ(picker->table->rowCount(), 2);
  picker->add_button->click();
  settle();
  // The return holds the chosen sale's lines only, and names that sale.
  std::vector<std::string> codes = codes_of(*window);
  // Sorted because the order of the lines is not what is tested. P104 must be gone, as the cashier
  // agreed to replace it.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"P102", "P103"}));
  EXPECT_EQ(window->invoice().ref_sale_invoice, second);
}

TEST_F(SaleLateAnswers, AnInvoiceBeingParkedIsParkedOnceAndNotSoldMeanwhile) {
  open_window(3.0);
  QTableWidget* panel = window->parts().parked->table;
  // The panel is refreshed and left to finish loading before its rows are counted; a count taken
  // during the load would make the comparison at the end worthless.
  window->refresh_parked();
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  const int parked_before = panel->rowCount();
  const std::size_t sold_before = server->invoices().size();
  add_codes({"P101", "P102"});
  server->control({{"delay", {{"path", "temp/save"}, {"seconds", 1.2}, {"count", 1}}}});
  QWidget* scan = window->parts().entry->scan;
  QTest::keyClick(scan, Qt::Key_T, Qt::AltModifier);
  settle();
  // Tries parking again, the checkout and Ctrl+S while the first park is out. The modifiers are
  // spelled out as KeyboardModifiers because a braced list in a range-for needs elements of one
  // type, and a bare Qt::AltModifier is of another.
  for (const auto& [key, mods] :
       {std::pair{Qt::Key_T, Qt::KeyboardModifiers(Qt::AltModifier)},
        std::pair{Qt::Key_End, Qt::KeyboardModifiers()},
        std::pair{Qt::Key_S, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
    window->statusBar()->clearMessage();
    QTest::keyClick(scan, key, mods);
    settle();
    EXPECT_EQ(modal(), nullptr);
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("The invoice is being parked"));
  }
  // The answer comes seconds after the park: the parked basket leaves the screen all the same.
  ASSERT_TRUE(wait_for([&] { return !window->invoice().has_content(); }, 6000));
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  window->refresh_parked();
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  // One more row although Alt+T was pressed twice; the unchanged invoice count below shows that
  // the checkout keys sold nothing either.
  EXPECT_EQ(panel->rowCount(), parked_before + 1);
  EXPECT_EQ(server->invoices().size(), sold_before);

  // A line scanned while the park is out stays on screen, and the cashier is told it was
  // not parked with the rest.
  add_codes({"P103"});
  server->control({{"delay", {{"path", "temp/save"}, {"seconds", 1.2}, {"count", 1}}}});
  QTest::keyClick(scan, Qt::Key_T, Qt::AltModifier);
  settle();
  add_codes({"P104"});
  ASSERT_TRUE(wait_saw("still on screen and not parked", 6000));
  // Both lines stay, not just the late P104, so the basket the cashier sees is still whole.
  EXPECT_EQ(codes_of(*window), (std::vector<std::string>{"P104", "P103"}));
}

TEST_F(SaleLateAnswers, AParkedInvoiceIsNotParkedAgainWhileItsParkedCopyIsBeingRemoved) {
  open_window(3.0);
  QTableWidget* panel = window->parts().parked->table;
  add_codes({"P101", "P102"});
  window->park_invoice();
  ASSERT_TRUE(wait_for([&] { return !window->invoice().has_content(); }));
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  ASSERT_GT(panel->rowCount(), 0);
  const int parked_before = panel->rowCount();
  // The panel keeps the parked invoice's id in the user data of a row's first cell. It is needed
  // both for the delayed path and for opening the invoice.
  const long long id = panel->item(0, 0)->data(Qt::UserRole).toLongLong();
  server->control({{"delay",
                    {{"path", "temp/" + std::to_string(id) + "/delete"},
                     {"seconds", 1.5},
                     {"count", 1},
                     {"before", true}}}});  // the removal is made after the delay
  // Opening takes two requests: the invoice is loaded onto the screen, then its parked copy is
  // removed. Only the removal is delayed, so the invoice is already usable while its copy is still
  // on the server.
  window->open_parked(id);
  ASSERT_TRUE(wait_for([&] { return window->invoice().has_content(); }));
  QTest::keyClick(window->parts().entry->scan, Qt::Key_T, Qt::AltModifier);
  settle();
  EXPECT_TRUE(window->statusBar()->currentMessage().startsWith(
      "The parked invoice is still being taken back"));
  // The refused key leaves the invoice on screen, so the cashier can try again once the removal is
  // through.
  EXPECT_TRUE(window->invoice().has_content());
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }, 6000));
  // Once it is off the parked list, parking it again keeps it there.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_T, Qt::AltModifier);
  ASSERT_TRUE(wait_for([&] { return !window->invoice().has_content(); }, 6000));
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  window->refresh_parked();
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  // One copy was taken off and one put back, so the total is unchanged: with 3 parked it goes to 2
  // and returns to 3.
  EXPECT_EQ(panel->rowCount(), parked_before);
}

TEST_F(SaleLateAnswers, ARefusedSaleComesBackOnlyOntoAScreenTheCashierHasNotBegun) {
  open_window(3.0);
  SaleHeader* h = window->parts().header;
  struct Case {
    const char* name;
    bool begin_next;  // a walk-in name typed for the next sale while the refusal is out
  } const cases[] = {{"screen left empty", false}, {"next sale begun", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->new_invoice();
    add_codes({"P101"});
    // Two faults are armed on the same path: the request is held for a second, then answered once
    // with status 422. That second is the cashier's time to begin the next sale.
    server->control(
        {{"delay", {{"path", "invoice/save"}, {"seconds", 1.0}, {"count", 1}, {"before", true}}}});
    server->control({{"error_pages", {{"path", "invoice/save"}, {"status", 422}, {"count", 1}}}});
    checkout_cash_by_keys();
    ASSERT_FALSE(window->invoice().has_content());
    // A typed name does not count as content, as the check below shows, yet it is enough to keep
    // the refused sale from coming back over it.
    if (c.begin_next) QTest::keyClicks(h->customer, "Bilal");
    ASSERT_TRUE(wait_for([&] { return window->sale_sessions().in_flight() == 0; }, 6000));
    settle();
    if (c.begin_next) {
      EXPECT_EQ(h->customer->text(), "Bilal");
      EXPECT_FALSE(window->invoice().has_content());
      // The refused sale is not put on screen here; the message names the key that opens the list
      // of sales instead.
      EXPECT_TRUE(saw("Press Ctrl+Shift+H"));
    } else {
      EXPECT_EQ(codes_of(*window), std::vector<std::string>{"P101"});
      // A box may be open after the refusal; it is answered so that it does not stand in the way
      // of what follows.
      if (box()) answer(true);
    }
    // Drops faults that are still armed, so that one round cannot affect the next.
    server->control({{"clear", true}});
  }
}

TEST_F(SaleLateAnswers, TheParkedPanelFollowsTheSeriesOfTheSaleType) {
  open_window(3.0);
  QTableWidget* panel = window->parts().parked->table;
  add_codes({"P101"});
  window->park_invoice();
  ASSERT_TRUE(wait_for([&] { return !window->invoice().has_content(); }));
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  const int sales_parked = panel->rowCount();
  ASSERT_GT(sales_parked, 0);
  const int returns_parked = static_cast<int>(repo->temp_list("return").size());
  // With equal counts the panel could keep showing the sales and still pass, so the test stops
  // here unless the two lists differ in length.
  ASSERT_NE(returns_parked, sales_parked);

  QComboBox* type = window->parts().header->sale_type;
  type->setCurrentIndex(type->findData("cash_return"));
  // Changing the type loads the other list in the background; the rows are counted once that load
  // has ended.
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  settle();
  EXPECT_EQ(panel->rowCount(), returns_parked);
  type->setCurrentIndex(type->findData("cash"));
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
  settle();
  // Going back to a cash sale must bring the first list back, so the panel follows the type both
  // ways.
  EXPECT_EQ(panel->rowCount(), sales_parked);
}

TEST_F(SaleLateAnswers, OfTwoSavedInvoicesAskedForTheOneChosenLastOpens) {
  open_window(3.0);
  add_codes({"P101"});
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_saw(" saved."));
  add_codes({"P102"});
  checkout_cash_by_keys();
  ASSERT_TRUE(wait_for([&] { return server->invoices().size() >= 2; }));
  const Json all = server->invoices();
  const long long first = all[all.size() - 2].value("invoice_no", 0LL);
  const long long second = all.back().value("invoice_no", 0LL);
  // Leaves no earlier task running, so the waits below are about the two openings alone.
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));

  server->control(
      {{"delay",
        {{"path", "/invoice/" + std::to_string(second) + "/"}, {"seconds", 1.2}, {"count", 1}}}});
  // The first choice answers at once, the one chosen after it a moment later.
  window->open_saved(first);
  window->open_saved(second);
  ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }, 6000));
  settle();
  // Asserted before the invoice number is dereferenced, since an invoice that is not an opened
  // saved one may have no number.
  ASSERT_TRUE(window->invoice().is_editing());
  EXPECT_EQ(*window->invoice().invoice_no, second);
  // The number alone could be right over the wrong lines; P102 belongs to the second sale only.
  EXPECT_EQ(codes_of(*window), std::vector<std::string>{"P102"});
}

}  // namespace
}  // namespace kova::test
