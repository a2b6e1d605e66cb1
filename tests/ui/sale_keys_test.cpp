// Every key of the sale screen's keyboard map and every footer button, pressed and clicked
// as a cashier would at the two screen widths the till meets, does what the legend and the
// button say; and the map and the legend never differ.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <functional>
#include <map>
#include <tuple>

#include "sale_window_fixture.h"
#include "ui/outbox/outbox_dialog.h"
#include "ui/sale/checkout_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/parked_panel.h"
#include "ui/sale/payment_dialog.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/sale_keymap.h"
#include "ui/sale/sales_in_flight_dialog.h"
#include "ui/search/customer_picker.h"
#include "ui/search/invoice_list_dialog.h"
#include "ui/search/product_picker.h"
#include "ui/search/temp_invoice_dialog.h"

namespace kova::test {
namespace {

// What is on screen after an action: the modal dialog's class or the status bar's words.
template <class Dialog>
std::function<bool()> opens(QWidget* (*modal_now)()) {
  // The modal is looked up again on each call, so the mark can be polled while the dialog is still
  // opening. No modal, or one of another class, counts as not there yet.
  return [modal_now] { return qobject_cast<Dialog*>(modal_now()) != nullptr; };
}

// Both halves are closures because checks() builds the whole table at once: nothing may touch the
// window until that action's turn comes.
struct Check {
  std::function<void()> prepare;  // puts the window where the action shows
  std::function<bool()> done;     // the action's mark
};

class SaleKeysTest : public SaleWindowTest {
 protected:
  // A part of the message is enough, so a check can name just the telling words of a longer
  // sentence.
  bool status_has(const char* words) const {
    return window->statusBar()->currentMessage().contains(QString::fromUtf8(words));
  }
  void close_modals() {
    // Closing one dialog can bring up another, so this repeats until none is left. reject() ends a
    // message box even when it has no escape button, a case in which Qt ignores close().
    while (QWidget* m = modal()) {
      if (auto* box = qobject_cast<QMessageBox*>(m))
        box->reject();
      else
        m->close();
      // Lets the close take effect before modal() is asked again.
      settle();
    }
    // Old words would pass the next check by themselves: queue and offline_mode both wait for
    // "Offline selling is off".
    window->statusBar()->clearMessage();
  }

  // The mark of each action of the keyboard map, with what it needs on screen first.
  std::map<SaleAction, Check> checks() {
    // Makes a preparation that starts a new invoice with the first n codes and leaves the focus in
    // the barcode box. Keep n at 3 or less, since resize() would pad a longer list with empty
    // codes.
    auto lines = [this](int n) {
      return [this, n] {
        window->new_invoice();
        std::vector<std::string> codes = {"P101", "P102", "P103"};
        codes.resize(static_cast<std::size_t>(n));
        add_codes(codes);
        window->focus_scan();
      };
    };
    // Compares the number of rows only. Both removal actions start from lines(2), so one line must
    // be left.
    auto rows_are = [this](int n) {
      return [this, n] { return static_cast<int>(window->invoice().rows.size()) == n; };
    };
    auto nothing = [this] { window->focus_scan(); };
    // Captures the pointer, not the text, so the words must outlive the table, as string literals
    // do.
    auto says = [this](const char* words) { return [this, words] { return status_has(words); }; };
    return {
        {SaleAction::checkout, {lines(1), opens<CheckoutDialog>(&modal)}},
        {SaleAction::remove_newest, {lines(2), rows_are(1)}},
        {SaleAction::remove_line,
         {[this, lines] {
            // lines(2) ends with the focus in the barcode box, so the table takes it afterwards.
            // The key is sent to the focused widget, and index row 1 is the second of the two
            // lines.
            lines(2)();
            window->parts().table->setFocus();
            window->parts().table->setCurrentIndex(window->grid_model().index(1, 0));
          },
          rows_are(1)}},
        {SaleAction::customer, {nothing, opens<CustomerPicker>(&modal)}},
        {SaleAction::product, {nothing, opens<ProductPicker>(&modal)}},
        {SaleAction::return_source, {nothing, says("Switch the type to a return first.")}},
        {SaleAction::open_saved, {nothing, opens<InvoiceListDialog>(&modal)}},
        {SaleAction::split, {lines(1), opens<PaymentDialog>(&modal)}},
        {SaleAction::reprint_last, {nothing, says("Nothing has been saved yet to reprint.")}},
        {SaleAction::new_invoice,
         {[this] {
            window->new_invoice();  // with lines on screen New asks first (tested elsewhere)
            // Gives New something visible to clear; with the field already empty the mark would
            // hold before the key was pressed.
            window->parts().header->customer->setText("Walk-in Name");
            window->focus_scan();
          },
          [this] { return window->parts().header->customer->text().isEmpty(); }}},
        {SaleAction::park,
         {[this] {
            // Another action's preparation may have left lines on screen, and then there would be
            // something to park.
            window->new_invoice();
            window->focus_scan();
          },
          says("Nothing to park.")}},
        {SaleAction::sales_in_flight, {nothing, opens<SalesInFlightDialog>(&modal)}},
        {SaleAction::parked, {nothing, opens<TempInvoiceDialog>(&modal)}},
        {SaleAction::queue, {nothing, says("Offline selling is off")}},
        {SaleAction::offline_mode, {nothing, says("Offline selling is off")}},
        {SaleAction::drawer, {nothing, says("Cash drawer opened.")}},
        // This window was given no journal: it says so instead of opening the cash-up.
        {SaleAction::cash_up, {nothing, says("cash-up journal could not be opened")}},
        {SaleAction::sync, {nothing, says("keeps no catalogue copy")}},
        // Asked first (answered No here, so the window stays).
        {SaleAction::sign_out,
         {nothing,
          [] {
            // The title is compared as well, because any other message box would pass the cast.
            auto* box = qobject_cast<QMessageBox*>(modal());
            return box && box->windowTitle() == "Sign out";
          }}},
        {SaleAction::barcode,
         {[this] { window->parts().entry->name_search->setFocus(); },
          [this] { return QApplication::focusWidget() == window->parts().entry->scan; }}},
    };
  }
};

// Takes the keys from sale_keys() itself, so a key added to the map without an entry in checks()
// fails here. For each key it prepares, presses, waits for the mark and clears the screen, with a
// window of its own for each width.
TEST_F(SaleKeysTest, EveryKeyOfTheLegendDoesWhatItSaysAtBothWidths) {
  for (const int width : {1366, 1024}) {
    SCOPED_TRACE(width);
    open_window(server->url(), width, 768);
    settle();
    EXPECT_EQ(window->parts().parked->isVisible(), width >= MainWindow::PARKED_PANEL_FROM_PX);
    EXPECT_EQ(window->parts().legend->text(), sale_key_legend());
    auto table = checks();
    for (const SaleKey& key : sale_keys()) {
      // Keys of the typed scope are neither pressed nor looked up, so they need no entry in
      // checks().
      if (key.scope == SaleKey::Scope::typed) continue;
      SCOPED_TRACE(key.keys);
      // Must come before the lookup below: operator[] would insert an empty Check for a missing
      // action, and calling its empty functions throws.
      ASSERT_EQ(table.count(key.action), 1u) << "no check for this key's action";
      const Check& check = table[key.action];
      check.prepare();
      settle();
      // The key goes to whatever holds the focus after the preparation, as from a real keyboard:
      // the table for remove_line, the name search for barcode.
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      const QString typed_before = window->parts().entry->scan->text();
      QTest::keySequence(target, QKeySequence(QString::fromUtf8(key.keys)));
      settle();
      EXPECT_TRUE(wait_for(check.done));
      // No key types itself into the barcode box (Alt+L once typed an "l").
      EXPECT_EQ(window->parts().entry->scan->text(), typed_before);
      // Only after the checks, because it removes the marks they look for, both dialog and status
      // words.
      close_modals();
    }
    window.reset();
  }
}

TEST_F(SaleKeysTest, TheLegendSaysWhatEachKeyDoes) {
  open_window(server->url());
  // No-break spaces become plain ones, so the expected words can be written with ordinary spaces.
  const QString legend = QString(window->parts().legend->text()).replace(QChar(0x00A0), ' ');
  EXPECT_TRUE(legend.startsWith("End / Ctrl+S / Ctrl+P Checkout")) << legend.toStdString();
  // Ctrl+S is listed under Checkout, so the legend must not also give it a Save entry.
  EXPECT_FALSE(legend.contains("Ctrl+S Save"));
  EXPECT_TRUE(legend.contains("Alt+L Parked"));
  EXPECT_TRUE(legend.contains("F5 Return from invoice"));
}

TEST_F(SaleKeysTest, EveryFooterButtonDoesWhatItSaysAtBothWidths) {
  for (const int width : {1366, 1024}) {
    SCOPED_TRACE(width);
    open_window(server->url(), width, 768);
    settle();
    // Built after open_window() because it holds pointers to this window's buttons. The rows share
    // one window and their order counts: Park expects an invoice without lines, so it comes before
    // Split, which adds P101. Save starts a new invoice to get rid of that line again.
    const std::vector<std::tuple<const char*, QPushButton*, Check>> buttons = {
        {"New",
         window->parts().footer->new_invoice,
         {[this] { window->parts().header->customer->setText("Walk-in Name"); },
          [this] { return window->parts().header->customer->text().isEmpty(); }}},
        {"Park",
         window->parts().footer->park,
         {[] {}, [this] { return status_has("Nothing to park."); }}},
        {"Parked", window->parts().footer->parked, {[] {}, opens<TempInvoiceDialog>(&modal)}},
        {"Open", window->parts().footer->open, {[] {}, opens<InvoiceListDialog>(&modal)}},
        {"Split",
         window->parts().footer->split,
         {[this] { add_codes({"P101"}); }, opens<PaymentDialog>(&modal)}},
        {"Save",
         window->parts().footer->save,
         {[this] { window->new_invoice(); },
          [] {
            // Saving an invoice without lines is answered with this box.
            auto* box = qobject_cast<QMessageBox*>(modal());
            return box && box->windowTitle() == "Cannot save";
          }}},
    };
    for (const auto& [name, button, check] : buttons) {
      SCOPED_TRACE(name);
      check.prepare();
      settle();
      ASSERT_TRUE(button->isVisible());
      // Whole on screen, not cut by the window's edge.
      const QRect on_window(button->mapTo(window.get(), QPoint(0, 0)), button->size());
      // isVisible() stays true for a button that is cut off, so the rectangle is tested too: one
      // 80 wide starting at x 1000 would end outside a window 1024 wide.
      EXPECT_TRUE(window->rect().contains(on_window));
      QTest::mouseClick(button, Qt::LeftButton);
      settle();
      EXPECT_TRUE(wait_for(check.done));
      close_modals();
    }
    window.reset();
  }
}

}  // namespace
}  // namespace kova::test
