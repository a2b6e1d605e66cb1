// The sale screen's search dialogs and the return picker against the demo server, and
// screenshots of each when KOVA_SCREENSHOT_DIR is set.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <future>

#include "rules/number_format.h"
#include "sale_window_fixture.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/return_picker.h"
#include "ui/sale/sale_header.h"
#include "ui/search/customer_picker.h"
#include "ui/search/invoice_list_dialog.h"
#include "ui/search/new_customer_dialog.h"
#include "ui/search/product_picker.h"
#include "ui/search/search_sources.h"
#include "ui/search/temp_invoice_dialog.h"
#include "ui/theme.h"

namespace kova::test {
namespace {

using SearchDialogs = SaleWindowTest;

// Answers each term when the test says so, so answers can be made to cross over.
class HeldSearch : public SearchDialog {
 public:
  // One heading is built here, and row_cells() returns one cell per row to go under it.
  HeldSearch(TaskRunner& runner) : SearchDialog(runner, nullptr) { build({"Term"}); }
  // Keyed by search term. search() puts a promise in and the test opens it with set_value().
  // Dropping a promise that was never opened also makes its future ready, so when a test ends
  // early, destroying the dialog lets the waiting jobs finish.
  std::map<std::string, std::shared_ptr<std::promise<void>>> gates;

 protected:
  // The gate is stored before the job is handed back, so a test that finds the term in gates knows
  // that this search has been asked for. The map has no lock; the job therefore captures only the
  // term and the future, and leaves gates alone.
  SearchJob search(const std::string& term) override {
    auto gate = std::make_shared<std::promise<void>>();
    gates[term] = gate;
    // get_future() may be called just once per promise. share() turns the result into a future
    // that can be copied and waited on more than once.
    auto opened = std::make_shared<std::shared_future<void>>(gate->get_future().share());
    return [term, opened] {
      opened->wait();
      // An array holding one object: the term "teas" gives [{"term":"teas"}], so each answer shows
      // which search it came from.
      return Json::array({{{"term", term}}});
    };
  }
  std::vector<SearchCell> row_cells(const Json& row) const override {
    return {{QString::fromStdString(row.value("term", std::string()))}};
  }
};

// Two searches are left open together and answered in reverse order: "teas" first, then the older
// "tea". The older answer must change neither the rows nor the status line.
TEST_F(SearchDialogs, AStaleAnswerArrivingAfterANewerOneIsDropped) {
  TaskRunner runner;
  HeldSearch dialog(runner);
  dialog.show();
  QTest::keyClicks(dialog.search_box(), "tea");
  // The first search has to be under way before the next key is typed. Otherwise the two
  // keystrokes could end up as a single search for "teas" and nothing would cross over.
  ASSERT_TRUE(wait_for([&] { return dialog.gates.count("tea") == 1; }));
  QTest::keyClicks(dialog.search_box(), "s");
  ASSERT_TRUE(wait_for([&] { return dialog.gates.count("teas") == 1; }));
  dialog.gates["teas"]->set_value();
  ASSERT_TRUE(wait_for([&] { return dialog.results().size() == 1; }));
  // The stale answer is let go only after the newer one is on show, which is the order under test.
  dialog.gates["tea"]->set_value();
  // The late job must have finished, and the events it may have queued must have run, before
  // anything is checked. Without both steps the checks could pass simply because the old answer
  // had not arrived yet.
  ASSERT_TRUE(runner.wait(3000));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  ASSERT_EQ(dialog.results().size(), 1u);
  EXPECT_EQ(dialog.results()[0]["term"], "teas");
  EXPECT_EQ(dialog.status_line()->text(), "1 result(s)");
  // Keys in the search box move the selection, never past either end.
  QTest::keyClick(dialog.search_box(), Qt::Key_Down);
  // With a single row, Down has nowhere to go but row 0.
  EXPECT_EQ(dialog.table()->currentRow(), 0);
  // Return in the search box accepts the current row, and its whole Json row ends up in selected.
  QTest::keyClick(dialog.search_box(), Qt::Key_Return);
  ASSERT_TRUE(dialog.selected.has_value());
  EXPECT_EQ((*dialog.selected)["term"], "teas");
}

// Covers the F2 route from the scan box, the switch from cash to credit, and where the focus goes
// after a pick and after a cancel.
TEST_F(SearchDialogs, CustomerPickedOnACashSaleMakesItACreditSale) {
  open_window(server->url());
  add_codes({"P101"});
  // An empty term fetches some customers, so the test takes a name that the server really has
  // instead of fixing one here.
  const Json found = repo->search_customers("", 0, 5);
  ASSERT_FALSE(found.empty());
  const std::string name = found[0].value("name", std::string());
  QTest::keyClick(window->parts().entry->scan, Qt::Key_F2);
  settle();
  auto* dialog = qobject_cast<CustomerPicker*>(modal());
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->search_box(), QString::fromStdString(name));
  ASSERT_TRUE(wait_for([&] { return !dialog->results().empty(); }));
  // The name may match several customers, so the expected values come from the row that Return
  // will take and not from found[0]. It is copied because the dialog is about to close.
  const Json picked = dialog->results()[0];
  QTest::keyClick(dialog->search_box(), Qt::Key_Return);
  settle();
  EXPECT_EQ(modal(), nullptr);
  EXPECT_EQ(window->invoice().saletype, "credit");
  EXPECT_EQ(window->invoice().customer_name, picked.value("name", std::string()));
  // Zero is the id of a sale with no customer, so a non-zero id shows that more than the name was
  // carried over.
  EXPECT_NE(window->invoice().customer_id, 0);
  EXPECT_EQ(window->parts().header->customer->text().toStdString(),
            picked.value("name", std::string()));
  EXPECT_TRUE(window->parts().header->new_customer->isVisible());
  // Focus is back in the scan box, so the next barcode goes into the sale.
  EXPECT_EQ(QApplication::focusWidget(), window->parts().entry->scan);
  // Typing in the customer box of a credit sale searches with that text.
  window->parts().header->customer->setFocus();
  // The box already holds the picked name. Selecting it all makes the typed "a" replace that name,
  // so the picker opens with "a" alone.
  window->parts().header->customer->selectAll();
  QTest::keyClicks(window->parts().header->customer, "a");
  settle();
  auto* again = qobject_cast<CustomerPicker*>(modal());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->search_box()->text(), "a");
  QTest::keyClick(again->search_box(), Qt::Key_Escape);
  settle();
  // After Escape the focus returns to the box the search was started from, unlike after a pick,
  // which goes to the scan box.
  EXPECT_EQ(QApplication::focusWidget(), window->parts().header->customer);
}

TEST_F(SearchDialogs, ACustomerWithoutAnIdIsRefusedAndTheSaleStaysCash) {
  open_window(server->url());
  const std::string before = window->invoice().saletype;
  // Handed straight to the window without a dialog: an empty t_id and an id of 0 leave nothing to
  // identify the customer by, although there is a name. The refusal must come before any field of
  // the sale is changed.
  window->apply_customer(Json{{"t_id", ""}, {"id", 0}, {"name", "Nobody"}});
  EXPECT_EQ(window->invoice().saletype, before);
  EXPECT_EQ(window->invoice().customer_id, 0);
  EXPECT_EQ(window->invoice().customer_name, "");
  EXPECT_EQ(window->statusBar()->currentMessage(), "Invalid customer selected.");
}

// Saves a sale, then builds a partial return from it through two nested dialogs: the return
// picker, and the invoice list opened from it.
TEST_F(SearchDialogs, ReturnBuiltFromASavedSaleThroughThePicker) {
  open_window(server->url());
  // A sale of 3 of one product and 2 of another, saved on the server.
  InvoiceDocument sale(repo->settings(), repo->allowed_features());
  sale.reset("cash", repo->server_today().toString("yyyy-MM-dd").toStdString());
  ASSERT_NE(sale.add_product(repo->scan_barcode("P101"), 3), nullptr);
  ASSERT_NE(sale.add_product(repo->scan_barcode("P102"), 2), nullptr);
  sale.bank_id = repo->cash_bank_id();
  // recalc() has to follow the last add_product(), since the amount received is set to the full
  // grand total and the sale is saved as paid.
  sale.received_amount = static_cast<double>(sale.recalc().grand_total);
  const Json saved = repo->save_invoice(sale.to_payload(), Repository::new_txn_id());
  // A reply without the number reads as 0, which the next check turns into a failure.
  const long long number = saved.value("invoice_no", 0LL);
  ASSERT_GT(number, 0);
  const double sold_price = sale.rows[0].price;

  // The entry is looked up by its stored value, not by its label or position; findData gives -1
  // when there is none.
  const int cash_return = window->parts().header->sale_type->findData("cash_return");
  ASSERT_GE(cash_return, 0);
  window->parts().header->sale_type->setCurrentIndex(cash_return);
  settle();
  window->parts().header->pick_invoice->click();
  settle();
  auto* picker = qobject_cast<ReturnPickerDialog*>(modal());
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(picker->add_button->isEnabled());
  EXPECT_EQ(picker->table->rowCount(), 0);
  picker->find_button->click();
  settle();
  auto* list = qobject_cast<InvoiceListDialog*>(modal());
  ASSERT_NE(list, nullptr);
  // The list opened from the return picker carries the title for sales; a list of returns is
  // titled "Open return".
  EXPECT_EQ(list->windowTitle(), "Open invoice");
  QTest::keyClicks(list->search_box(), QString::number(number));
  // Finds the row by the exact invoice number, as the search may list other invoices too; -1 means
  // that it is not listed.
  auto row_of_sale = [&] {
    for (std::size_t i = 0; i < list->results().size(); ++i)
      if (list->results()[i].value("invoice_no", 0LL) == number) return static_cast<int>(i);
    return -1;
  };
  ASSERT_TRUE(wait_for(
      [&] { return row_of_sale() >= 0 && list->status_line()->text().endsWith("result(s)"); }));
  // The selection starts on the first row, so row 2 takes two presses of Down and row 0 takes
  // none.
  for (int i = row_of_sale(); i > 0; --i) QTest::keyClick(list->search_box(), Qt::Key_Down);
  QTest::keyClick(list->search_box(), Qt::Key_Return);
  settle();
  // Only the list has closed. The picker beneath it must be the modal dialog again, now filling
  // with the chosen invoice.
  ASSERT_EQ(modal(), picker);
  ASSERT_TRUE(wait_for([&] { return picker->table->rowCount() == 2; }));
  EXPECT_TRUE(picker->invoice_label->text().startsWith(QString("Invoice %1").arg(number)));
  EXPECT_EQ(picker->table->item(0, 3)->text(), "3");
  // Partial return: 1 of the first line; the second line unticked.
  picker->set_return_qty(0, 1);
  picker->set_ticked(1, false);
  // The line total covers 3 units, so returning 1 is worth a third of it: a total of 300 would
  // show as 100.00.
  const QString one_unit = QString::fromStdString(format_grouped(sale.rows[0].total / 3, 2));
  EXPECT_EQ(picker->table->item(0, 6)->text(), one_unit);
  EXPECT_EQ(picker->table->item(1, 6)->text(), "0.00");
  EXPECT_TRUE(picker->status_line->text().startsWith("1 line(s) selected"));
  picker->set_ticked(1, true);
  picker->set_return_qty(1, 0);  // a zero quantity leaves the line out even ticked
  ASSERT_TRUE(picker->add_button->isEnabled());
  picker->add_button->click();
  settle();
  EXPECT_EQ(modal(), nullptr);
  // Of the two lines only the first is added, because the second is ticked with a quantity of 0.
  ASSERT_EQ(window->invoice().rows.size(), 1u);
  EXPECT_EQ(window->invoice().rows[0].code, "P101");
  EXPECT_DOUBLE_EQ(window->invoice().rows[0].qty, 1);
  // The return line has the price of the saved sale, and the new invoice keeps the number of that
  // sale as its reference.
  EXPECT_DOUBLE_EQ(window->invoice().rows[0].price, sold_price);
  EXPECT_EQ(window->invoice().ref_sale_invoice, number);
  EXPECT_EQ(window->parts().header->reference->text(), QString::number(number));
}

TEST_F(SearchDialogs, F6OpensTheSavedInvoicePicked) {
  open_window(server->url());
  InvoiceDocument sale(repo->settings(), repo->allowed_features());
  sale.reset("cash", repo->server_today().toString("yyyy-MM-dd").toStdString());
  ASSERT_NE(sale.add_product(repo->scan_barcode("P107"), 2), nullptr);
  sale.bank_id = repo->cash_bank_id();
  sale.received_amount = static_cast<double>(sale.recalc().grand_total);
  const long long number =
      repo->save_invoice(sale.to_payload(), Repository::new_txn_id()).value("invoice_no", 0LL);
  ASSERT_GT(number, 0);
  QTest::keyClick(window->parts().entry->scan, Qt::Key_F6);
  settle();
  auto* list = qobject_cast<InvoiceListDialog*>(modal());
  ASSERT_NE(list, nullptr);
  // The latest invoices come first, so the one just saved heads the list.
  ASSERT_TRUE(wait_for([&] {
    return !list->results().empty() && list->status_line()->text().endsWith("result(s)");
  }));
  // Return takes the first row when no arrow key was pressed, so the saved invoice has to be there
  // before the key is sent.
  ASSERT_EQ(list->results()[0].value("invoice_no", 0LL), number);
  QTest::keyClick(list->search_box(), Qt::Key_Return);
  settle();
  EXPECT_EQ(modal(), nullptr);
  // The invoice may still be loading after the list has closed, so its number is waited for before
  // the rows are read.
  ASSERT_TRUE(wait_for([&] { return window->invoice().invoice_no == number; }));
  ASSERT_EQ(window->invoice().rows.size(), 1u);
  EXPECT_EQ(window->invoice().rows[0].code, "P107");
}

TEST_F(SearchDialogs, InvoiceListTitleColumnsAndDeleteButtonFollowTheSeriesAndPermissions) {
  open_window(server->url());
  InvoiceListDialog list(*repo, window->tasks(), "return");
  EXPECT_EQ(list.windowTitle(), "Open return");
  ASSERT_NE(list.delete_button(), nullptr);  // the demo user may delete
  EXPECT_EQ(list.table()->columnCount(), 6);
  EXPECT_EQ(list.table()->columnWidth(5), 34);
  EXPECT_TRUE(list.select_button()->isEnabled());  // and edit
  list.show();
  // An empty box lists the latest invoices.
  ASSERT_TRUE(wait_for([&] { return list.status_line()->text().endsWith("result(s)"); }));
  // Showing the dialog starts one search and no second one for the same empty box.
  EXPECT_EQ(list.searches_started(), 1);
}

TEST_F(SearchDialogs, ParkedInvoicesListResumeAndDiscard) {
  open_window(server->url());
  add_codes({"P101", "P102"});
  const Json parked = repo->temp_save(SaleScreenProbe::document(*window).to_stored_payload(),
                                      "sale", 0, "Walk-in Parked");
  // Created after the invoice is parked, so that its first listing can include it.
  TempInvoiceDialog dialog(*repo, window->tasks());
  dialog.show();
  auto row_of = [&](const std::string& name) {
    for (std::size_t i = 0; i < dialog.results().size(); ++i)
      if (dialog.results()[i].value("customer_name", std::string()) == name)
        return static_cast<int>(i);
    return -1;
  };
  ASSERT_TRUE(wait_for([&] { return row_of("Walk-in Parked") >= 0; })) << parked.dump();
  const int row = row_of("Walk-in Parked");
  EXPECT_EQ(dialog.table()->item(row, 1)->text(), "2");
  EXPECT_TRUE(dialog.status_line()->text().endsWith(" parked"));
  // The server may hold other parked invoices, so the count is compared with what it was and not
  // with a fixed number.
  const std::size_t before = dialog.results().size();
  dialog.table()->selectRow(row);
  dialog.discard_current();
  // Both conditions matter: the parked invoice is gone, and exactly one row went with it.
  ASSERT_TRUE(wait_for(
      [&] { return dialog.results().size() == before - 1 && row_of("Walk-in Parked") < 0; }));
}

TEST_F(SearchDialogs, NewCustomerFormRefusesABlankName) {
  NewCustomerDialog form(nullptr, "Bilal");
  form.show();
  // The name passed in is selected, so typing replaces it.
  EXPECT_EQ(form.name_box->selectedText(), "Bilal");
  form.name_box->setText("   ");
  form.submit();
  // Rejected is also the result of a dialog that has not been closed yet, so this shows that the
  // form was not accepted.
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(form.error_line->text(), "Enter the customer name.");
  form.name_box->setText(" Bilal Traders ");
  QTest::keyClick(form.name_box, Qt::Key_Return);
  EXPECT_EQ(form.result(), QDialog::Rejected) << "Enter in the name box moves on";
  // A widget has focus only in the active window, and some test displays never activate one, so
  // the check is dropped there.
  EXPECT_TRUE(form.address_box->hasFocus() || !form.isActiveWindow());
  form.submit();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The spaces around the name are trimmed on acceptance, and fields left blank come out as empty
  // strings.
  EXPECT_EQ(form.name, "Bilal Traders");
  EXPECT_EQ(form.address, "");
  EXPECT_EQ(form.phone, "");
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

TEST_F(SearchDialogs, Screenshots) {
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "set KOVA_SCREENSHOT_DIR to write screenshots";
  theme::apply(*qApp);
  open_window(server->url());
  add_codes({"P101", "P102", "P103"});
  InvoiceDocument sale(repo->settings(), repo->allowed_features());
  sale.reset("cash", repo->server_today().toString("yyyy-MM-dd").toStdString());
  // Three lines, which the return picker further down waits for as three rows.
  for (const char* code : {"P104", "P105", "P106"})
    ASSERT_NE(sale.add_product(repo->scan_barcode(code), 2), nullptr);
  sale.bank_id = repo->cash_bank_id();
  sale.received_amount = static_cast<double>(sale.recalc().grand_total);
  const long long number =
      repo->save_invoice(sale.to_payload(), Repository::new_txn_id()).value("invoice_no", 0LL);
  repo->temp_save(SaleScreenProbe::document(*window).to_stored_payload(), "sale", 0,
                  "Walk-in Parked");
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1366, 768}, {1024, 768}}) {
    window->resize(w, h);
    settle();
    // The size becomes part of the file name, for example search_products_1366x768.png, so the two
    // window sizes do not overwrite each other.
    const QString size = QString("%1x%2").arg(w).arg(h);
    // Pending events run first, so that the picture shows the finished layout.
    auto shot = [&](QWidget* widget, const char* name) {
      settle();
      EXPECT_TRUE(
          widget->grab().save(QDir(out).filePath(QString("search_%1_%2.png").arg(name, size))));
    };
    {
      ProductPicker d(window->tasks(), product_search(*repo, "local_sale", 25), PickerScreen::sale,
                      {}, window.get(), "tea");
      d.show();
      ASSERT_TRUE(wait_for([&] { return !d.results().empty(); }));
      shot(&d, "products");
    }
    {
      CustomerPicker d(window->tasks(), customer_search(*repo, 0, 25), PickerScreen::sale,
                       window.get(), "a");
      d.show();
      ASSERT_TRUE(wait_for([&] { return !d.results().empty(); }));
      shot(&d, "customers");
    }
    {
      InvoiceListDialog d(*repo, window->tasks(), "sale", window.get());
      d.show();
      ASSERT_TRUE(wait_for([&] { return !d.results().empty(); }));
      shot(&d, "invoices");
    }
    {
      TempInvoiceDialog d(*repo, window->tasks(), "sale", window.get());
      d.show();
      ASSERT_TRUE(wait_for([&] { return !d.results().empty(); }));
      shot(&d, "parked");
    }
    {
      NewCustomerDialog d(window.get(), "Bilal Traders");
      d.show();
      shot(&d, "new_customer");
      d.name_box->clear();
      // Submitting with the name cleared brings up the error line for the second picture.
      d.submit();
      shot(&d, "new_customer_error");
    }
    {
      ReturnPickerDialog d(*repo, window->tasks(), window.get());
      d.show();
      shot(&d, "return_empty");
      // Loads the sale by number without going through the invoice list. The picture then shows
      // the first line as loaded, one with 1 of 2 returned, and one unticked.
      d.load_invoice(number);
      ASSERT_TRUE(wait_for([&] { return d.table->rowCount() == 3; }));
      d.set_return_qty(1, 1);
      d.set_ticked(2, false);
      shot(&d, "return_picker");
    }
  }
}

}  // namespace
}  // namespace kova::test
