// The sale screen's entry against the demo server: scans (in order, repeated, returned,
// scale labels, offline from the cache), the recent-line commands, the name search with
// its quantity and price boxes, the customer and the return picker.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include "api/http_transport.h"
#include "core/cache.h"
#include "core/sync_engine.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "sale_window_fixture.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/invoice_grid_delegate.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/return_picker.h"
#include "ui/sale/sale_header.h"
#include "ui/search/customer_picker.h"
#include "ui/search/invoice_list_dialog.h"
#include "ui/search/product_picker.h"

namespace kova::test {
namespace {

// Tests that need fallback data call open_with_cache(); the others use the inherited
// open_window(). Input goes through real key events, and results are read from the invoice, the
// status bar or the modal box.
class SaleEntryWindow : public SaleWindowTest {
 protected:
  // One server serves the whole suite and must be started with faults enabled, or the control
  // commands below would have nothing to act on.
  static void SetUpTestSuite() {
    DevServerOptions options;
    options.enable_faults = true;
    server = std::make_unique<DevServer>(options);
  }

  // Faults live in the shared server and outlast the test that set them, so each test starts by
  // clearing them.
  void SetUp() override {
    SaleWindowTest::SetUp();
    faults({{"clear", true}});
  }

  // The repository got a bare pointer to the cache, so the base tear-down runs before the cache is
  // closed and dropped. Tests that opened the window without a cache leave it null.
  void TearDown() override {
    SaleWindowTest::TearDown();
    if (cache) cache->close();
    cache.reset();
  }

  // Sends the command over a transport of its own, so the window's client and its time-outs play
  // no part. The status is checked because a fault that was not taken up would let a test pass
  // without testing it.
  static void faults(const Json& command) {
    HttpTransport transport;
    HttpRequest request;
    request.method = "POST";
    request.url = server->url() + "/__control__/";
    request.has_body = true;
    request.body = command.dump();
    request.content_type = "application/json";
    ASSERT_EQ(transport.send(request).status, 200);
  }

  // The window with a catalogue cache filled by one sync; `read_timeout` in seconds.
  void open_with_cache(double read_timeout = 10) {
    // A short read time-out lets a test turn a slow answer into a failed lookup: with 1 second, a
    // reply delayed by 2.5 seconds is given up.
    client = std::make_unique<ApiClient>(server->url(), 2, read_timeout);
    client->login("demo", "demo");
    cache = std::make_unique<Cache>(dir.path().toStdString());
    ASSERT_TRUE(cache->open("1:1"));
    // The sync has to finish before the window opens, since the fallback tests look for products
    // that were stored here while the server still answered.
    SyncEngine(*client, *cache).run(true);
    repo = std::make_unique<Repository>(*client, cache.get());
    repo->bootstrap();
    drafts = std::make_unique<DraftStore>(dir.path().toStdString());
    window = std::make_unique<MainWindow>(*repo, client->session_info(), drafts.get());
    window->resize(1366, 768);
    window->show();
    window->activateWindow();
    // Focus checks and typed keys depend on the window being active, so a window that didn't get
    // activated fails here and not in some later check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Start-up tasks must end first; otherwise a later wait for zero live tasks could be about
    // them and not about a scan.
    wait_for([&] { return window->tasks().live_count() == 0; });
  }

  // Types `text` and Enter into the barcode box, as a scanner does, without waiting.
  void scan(const QString& text) {
    QTest::keyClicks(window->parts().entry->scan, text);
    QTest::keyClick(window->parts().entry->scan, Qt::Key_Return);
  }
  // Zero live tasks means the lookups are done; settling afterwards lets the window handle what
  // they delivered. Use it after a scan that asks the server, and settle() alone for input
  // answered on the spot.
  void idle() {
    ASSERT_TRUE(wait_for([&] { return window->tasks().live_count() == 0; }));
    settle();
  }
  // Gives the codes in row order, which is newest first, so expected lists read backwards from the
  // order of scanning.
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const InvoiceRow& r : window->invoice().rows) out.push_back(r.code);
    return out;
  }
  QString status() const { return window->statusBar()->currentMessage(); }
  // Empty when no modal is open or when the modal is another kind of dialog, so comparing the text
  // also proves that a message box is up.
  QString box_text() {
    auto* box = qobject_cast<QMessageBox*>(modal());
    return box ? box->text() : QString();
  }
  // Does nothing without a modal, which lets table-driven tests call it after every case.
  void close_box() {
    if (QWidget* m = modal()) {
      m->close();
      settle();
    }
  }

  std::unique_ptr<Cache> cache;
};

TEST_F(SaleEntryWindow, CodesScannedBackToBackLandInScanOrderEvenWhenAnswersCrossOver) {
  open_window(server->url());
  // The first lookup is held back, so the second answer arrives first.
  faults({{"delay", {{"path", "/products/barcode"}, {"count", 1}, {"seconds", 0.6}}}});
  // None of the three scans waits for the one before, so their lookups overlap. P101 is answered
  // last but must still be the oldest line, at the bottom.
  scan("P101");
  scan("3*P102");
  scan("P103");
  idle();
  ASSERT_TRUE(wait_for([&] { return window->invoice().rows.size() == 3; }));
  EXPECT_EQ(codes(), (std::vector<std::string>{"P103", "P102", "P101"}));  // newest first
  // The count in "3*P102" has to stay with its own code although the answers cross over.
  EXPECT_DOUBLE_EQ(window->invoice().rows[1].qty, 3);
  EXPECT_EQ(window->grid_model().rowCount(), 3);
  EXPECT_EQ(window->parts().entry->scan->text(), "");
}

// The line goes 3, then 4 after the repeat, then 3 after the return scan marked with r.
TEST_F(SaleEntryWindow, ScanAgainReturnScanAndCodeCase) {
  open_window(server->url());
  scan("3*P101");
  idle();
  ASSERT_EQ(codes(), std::vector<std::string>{"P101"});
  // The name is read from the line, so the expected message doesn't depend on the demo catalogue's
  // wording.
  const std::string name = window->invoice().rows[0].name;
  scan("P101");
  idle();
  EXPECT_DOUBLE_EQ(window->invoice().rows[0].qty, 4);
  EXPECT_TRUE(window->parts().delegate->is_flashed(0));
  EXPECT_EQ(status(), QString::fromStdString("Scanned again: " + name));
  scan("rP101");
  idle();
  EXPECT_DOUBLE_EQ(window->invoice().rows[0].qty, 3);
  EXPECT_TRUE(status().startsWith("Return added: "));
  // A lone r holds no code, so there is nothing to look up; the hint appears at once and settle()
  // is enough.
  scan("r");
  settle();
  EXPECT_EQ(status(), "Scan a barcode after r.");
  // The server matches codes exactly: the lower-case code is not its product.
  scan("p101");
  idle();
  EXPECT_EQ(box_text(), "No barcode match for 'p101'.\n\nUse product-name search instead.");
  close_box();
  EXPECT_EQ(codes(), std::vector<std::string>{"P101"});
  // Once the box is closed the focus must be back in the scan box, or the next scan's keys would
  // go elsewhere.
  EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->scan);
}

// The last digit is an EAN-13 check digit. For 200012301250 the digits in odd places add up to 12
// and those in even places to 4, so 12 + 3 * 4 = 24 and the check digit is 6. The label ending in
// 8 is therefore refused and the one ending in 6 is read.
TEST_F(SaleEntryWindow, ScaleLabels) {
  open_window(server->url());
  scan("2000123012508");  // wrong check digit
  settle();
  EXPECT_EQ(
      box_text(),
      "Scale barcode '2000123012508' is not valid (check digit mismatch).\n\nPlease scan again.");
  close_box();
  EXPECT_TRUE(window->invoice().rows.empty());
  // The refused label must be gone from the box, or the next scan would be typed onto its end.
  EXPECT_EQ(window->parts().entry->scan->text(), "");
  // A valid label asks for its product code ("123"), which this catalogue does not hold.
  scan("2000123012506");
  idle();
  EXPECT_EQ(box_text(), "No barcode match for '123'.\n\nUse product-name search instead.");
  close_box();
}

// Three different failures, a gateway error, a read time-out and a stopped server, must each end
// with the product on the invoice and a warning that its rate may be old.
TEST_F(SaleEntryWindow, UnreachableSlowOrGatewayServerFallsBackToTheCache) {
  open_with_cache(1);
  // Expects the newest line to have come from the cache. The status text is checked last so that
  // the stopped-server case can leave it out.
  auto expect_cached = [&](const char* how, bool status_kept = true) {
    SCOPED_TRACE(how);
    idle();
    ASSERT_FALSE(window->invoice().rows.empty());
    EXPECT_TRUE(repo->last_lookup_was_cached());
    // With the server gone, the screen's own catalogue sync may report its failure on top.
    if (!status_kept) return;
    const std::string text = "Added " + window->invoice().rows[0].name +
                             " \xE2\x80\x94 from local cache, rate may be out of date.";
    EXPECT_EQ(status().toStdString(), text);
  };
  faults({{"error_pages", {{"path", "/products/barcode"}, {"status", 502}}}});
  scan("P101");
  expect_cached("gateway error page");
  // Each fault is lifted before the next is set, so a case can't pass on account of the one
  // before.
  faults({{"clear", true}});
  faults({{"delay", {{"path", "/products/barcode"}, {"seconds", 2.5}}}});
  scan("P102");
  expect_cached("read time-out");
  faults({{"clear", true}});
  server->stop();
  scan("P103");
  expect_cached("server stopped", false);
  // A second scan while the server is down is again answered from the cache and merges with the
  // line, giving quantity 2.
  scan("P103");
  idle();
  EXPECT_EQ(codes(), (std::vector<std::string>{"P103", "P102", "P101"}));
  EXPECT_DOUBLE_EQ(window->invoice().rows[0].qty, 2);
  // The server is shared, and the next test's set-up already talks to it, so it must be running
  // again.
  server->restart();
}

// The cases build on one line: 3 is set to 5, plus 2 is 7, minus 10 would be -3 and stops at 1,
// and setting 0 also gives 1. Their order matters.
TEST_F(SaleEntryWindow, RecentLineCommandsFromBothBoxes) {
  open_window(server->url());
  scan("3*P101");
  idle();
  struct Case {
    const char* text;
    bool from_name_box;
    double qty;
  };
  const Case cases[] = {{"*5", false, 5}, {"+2", false, 7}, {"-10", true, 1}, {"*0", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QLineEdit* box =
        c.from_name_box ? window->parts().entry->name_search : window->parts().entry->scan;
    box->setFocus();
    QTest::keyClicks(box, c.text);
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    EXPECT_DOUBLE_EQ(window->invoice().rows[0].qty, c.qty);
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), box);
    // Plain text in the name box opens the product search, so this makes sure a command typed
    // there doesn't.
    EXPECT_TRUE(modal() == nullptr);
  }
  // After a command the grid's current cell is the quantity of the newest line.
  EXPECT_EQ(window->parts().table->currentIndex().row(), 0);
  EXPECT_EQ(window->parts().table->currentIndex().column(), window->grid_model().quantity_column());
  const double price = window->invoice().rows[0].price;
  scan("=1");
  settle();
  // Whether the demo login may change rates depends on its features, so both outcomes are covered:
  // the new price, or the refusal with the old price kept.
  if (window->invoice().has_feature("custom_rate_allow")) {
    EXPECT_DOUBLE_EQ(window->invoice().rows[0].price, 1);
  } else {
    EXPECT_EQ(status(), "Changing the rate is not allowed on this till.");
    EXPECT_DOUBLE_EQ(window->invoice().rows[0].price, price);
  }
  // Ctrl+D in the scan box removes the newest line, here the sole one.
  QTest::keyClick(window->parts().entry->scan, Qt::Key_D, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(window->invoice().rows.empty());
  EXPECT_TRUE(status().startsWith("Removed "));
}

// The first letter typed opens the search dialog and is carried into it. After the pick, focus
// goes from quantity to price and back to the scan box, so the whole entry works without a mouse.
TEST_F(SaleEntryWindow, NameSearchPickedByKeyboardThenQuantityAndPrice) {
  open_window(server->url());
  window->parts().entry->name_search->setFocus();
  QTest::keyClicks(window->parts().entry->name_search, "t");
  settle();
  auto* dialog = qobject_cast<ProductPicker*>(modal());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->search_box()->text(), "t");
  QTest::keyClicks(dialog->search_box(), "ea");
  // At least two results are needed because the Down key below moves on to the second. The status
  // line shows that the search has finished.
  ASSERT_TRUE(wait_for([&] {
    return dialog->results().size() >= 2 && dialog->status_line()->text().endsWith("result(s)");
  }));
  EXPECT_EQ(dialog->searches_started(), 1) << "one search for the three letters typed quickly";
  QTest::keyClick(dialog->search_box(), Qt::Key_Down);
  // The first result starts out selected, so one Down lands on index 1. The product is copied
  // before Enter closes the dialog.
  const Json picked = dialog->results()[1];
  QTest::keyClick(dialog->search_box(), Qt::Key_Return);
  settle();
  EXPECT_EQ(modal(), nullptr);
  EXPECT_EQ(window->parts().entry->name_search->text().toStdString(),
            picked.value("name", std::string()));
  EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->qty);
  QTest::keyClicks(window->parts().entry->qty, "2");
  QTest::keyClick(window->parts().entry->qty, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->price);
  // Enter on the untouched price box accepts the price offered and adds the line.
  QTest::keyClick(window->parts().entry->price, Qt::Key_Return);
  settle();
  ASSERT_EQ(window->invoice().rows.size(), 1u);
  EXPECT_EQ(window->invoice().rows[0].code, picked.value("code", std::string()));
  EXPECT_DOUBLE_EQ(window->invoice().rows[0].qty, 2);
  // The quantity box is locked again once the line is added, until another product is picked.
  EXPECT_FALSE(window->parts().entry->qty->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->scan);
}

TEST_F(SaleEntryWindow, BadInputGetsAClearMessageAndLeavesTheInvoiceUnchanged) {
  open_window(server->url());
  add_codes({"P101", "P102"});
  // Without this feature a changed rate would be refused for that reason, and the minimum-rate
  // message would not be reached.
  SaleScreenProbe::document(*window).allowed_features.insert("custom_rate_allow");
  Json locked = repo->scan_barcode("P105");
  // The product's own price becomes its minimum, so the rate of 1 typed below falls under it.
  locked["minimum_rate_lock"] = _num(locked["price"]);
  // Collects the parts of the invoice that bad input must not touch, as one value that can be
  // compared before and after each case.
  auto snapshot = [&] {
    Json rows = Json::array();
    for (const InvoiceRow& r : window->invoice().rows)
      rows.push_back({r.code, r.qty, r.pcs, r.price, r.total});
    return Json{{"rows", rows},
                {"total", window->invoice().totals.grand_total},
                {"walkin", window->invoice().cash_customer_name},
                {"address", window->invoice().cash_customer_address}};
  };
  // Hands the product over directly in place of the search dialog, then fills both boxes and
  // presses Enter in the price box, where quantity and price are checked.
  auto picked = [&](const Json& product, const QString& qty, const QString& price) {
    window->add_picked(product);
    window->parts().entry->qty->setText(qty);
    window->parts().entry->price->setText(price);
    window->parts().entry->price->setFocus();
    QTest::keyClick(window->parts().entry->price, Qt::Key_Return);
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    QString message;  // in a box, or else in the status bar
  };
  const QString not_found = "No barcode match for '%1'.\n\nUse product-name search instead.";
  const std::vector<Case> cases = {
      {"no match", [&] { scan("NOSUCH-9"); }, not_found.arg("NOSUCH-9")},
      {"zero count is looked up whole", [&] { scan("0*P101"); }, not_found.arg("0*P101")},
      {"quantity 0", [&] { picked(locked, "0", "1"); },
       "Enter a quantity above 0 for " + QString::fromStdString(locked["name"].get<std::string>()) +
           "."},
      {"quantity abc", [&] { picked(locked, "abc", "1"); },
       "Enter a quantity above 0 for " + QString::fromStdString(locked["name"].get<std::string>()) +
           "."},
      {"price under the minimum rate", [&] { picked(locked, "1", "1"); },
       QString("The rate 1 is below the minimum rate %1 for %2.")
           .arg(QString::fromStdString(format_general(_num(locked["price"]), 6)),
                QString::fromStdString(locked["name"].get<std::string>()))},
      {"phone with letters",
       [&] {
         window->parts().header->phone->setText("03ab1234");
         QTest::keyClick(window->parts().header->phone, Qt::Key_Return);
       },
       "A phone number holds digits only: '03ab1234' is not one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = snapshot();
    c.act();
    idle();
    // Some refusals open a box and others use the status bar. An open box is taken first, since
    // the status bar may still show an older message.
    const QString shown = modal() ? box_text() : status();
    EXPECT_EQ(shown, c.message);
    close_box();
    EXPECT_EQ(snapshot(), before);
    // A refused pick stays in the entry boxes, so it is cleared before the next case types
    // anything.
    window->parts().entry->clear_manual_entry();
  }
  // A return scan of a product the original sale did not hold.
  SaleScreenProbe::document(*window).reset("cash_return",
                                           SaleScreenProbe::document(*window).saledate);
  SaleScreenProbe::document(*window).ref_sale_invoice = 9;
  SaleScreenProbe::document(*window).add_saved_line(repo->scan_barcode("P101"), 1);
  // The document was changed directly, without the grid model knowing, so the model is refreshed
  // before the window is used again.
  SaleScreenProbe::model(*window).refresh();
  // Taken after the return has been set up, so the comparison covers just the effect of the
  // refused scan.
  const Json before = snapshot();
  scan("rP102");
  idle();
  EXPECT_TRUE(box_text().startsWith("'"));
  EXPECT_TRUE(box_text().contains("is not on invoice 9."));
  close_box();
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace kova::test
