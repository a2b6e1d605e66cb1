// An invoice with lines is never replaced behind the cashier's back: opening a parked
// invoice (a click in the side panel), New (Ctrl+N), opening a saved invoice, restoring a
// draft and editing a queued invoice from the queue window first ask; No changes nothing,
// and Yes keeps the lines on screen as a parked invoice (New clears them only because the
// cashier said so).
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "sale_flow_fixture.h"
#include "ui/outbox/outbox_dialog.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/parked_panel.h"
#include "ui/sale/sale_footer.h"

namespace kova::test {
namespace {

using SaleReplace = SaleFlowTest;

enum class Replace { PARKED_CLICK, NEW, SAVED_INVOICE, RESTORE, QUEUED_EDIT };

std::vector<std::string> codes_of(MainWindow& w) {
  std::vector<std::string> out;
  for (const InvoiceRow& r : w.invoice().rows) out.push_back(r.code);
  return out;
}

TEST_F(SaleReplace, AnInvoiceWithLinesIsKeptOrTheCashierIsAskedFirst) {
  open_window(3.0);
  add_codes({"P101"});
  window->park_invoice();  // one parked invoice to open later
  ASSERT_TRUE(wait_for([&] { return !window->invoice().has_content(); }));
  add_codes({"P102"});
  checkout_cash_by_keys();  // one saved invoice to open later
  ASSERT_TRUE(wait_saw(" saved."));
  const long long saved_no = server->invoices().back().value("invoice_no", 0LL);

  struct Case {
    const char* name;
    Replace how;
    bool yes;
  } const cases[] = {
      {"parked click, No", Replace::PARKED_CLICK, false},
      {"parked click, Yes", Replace::PARKED_CLICK, true},
      {"New, No", Replace::NEW, false},
      {"New, Yes", Replace::NEW, true},
      {"saved invoice, No", Replace::SAVED_INVOICE, false},
      {"saved invoice, Yes", Replace::SAVED_INVOICE, true},
      {"restore, No", Replace::RESTORE, false},
      {"restore, Yes", Replace::RESTORE, true},
      {"queued invoice edited from the queue window, No", Replace::QUEUED_EDIT, false},
      {"queued invoice edited from the queue window, Yes", Replace::QUEUED_EDIT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->new_invoice();
    window->refresh_parked();
    ASSERT_TRUE(wait_for([&] { return window->parts().parked->table->rowCount() > 0; }));
    const int parked_before = window->parts().parked->table->rowCount();
    add_codes({"P105", "P106"});
    const std::vector<std::string> live = codes_of(*window);

    switch (c.how) {
      case Replace::PARKED_CLICK: {
        QTableWidget* t = window->parts().parked->table;
        const QRect cell = t->visualItemRect(t->item(0, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
        break;
      }
      case Replace::NEW:
        QTest::keyClick(static_cast<QWidget*>(window->parts().entry->scan), Qt::Key_N,
                        Qt::ControlModifier);
        break;
      case Replace::SAVED_INVOICE: window->open_saved(saved_no); break;
      case Replace::RESTORE:
        ASSERT_TRUE(drafts->save(
            Json{{"saletype", "cash"},
                 {"products",
                  Json::array(
                      {{{"code", "P107"}, {"name", "Draft line"}, {"qty", 1}, {"rate", 10}}})}}));
        window->offer_draft_recovery();
        ASSERT_TRUE(wait_for([] { return box() != nullptr; }));
        answer(true);  // yes, restore it
        break;
      case Replace::QUEUED_EDIT: {
        const Json queued{
            {"saletype", "cash"},
            {"products",
             Json::array({{{"code", "P107"}, {"name", "Queued line"}, {"qty", 1}, {"rate", 10}}})}};
        offline->queue_invoice(queued, "sale");
        QTest::keyClick(window->parts().entry->scan, Qt::Key_Q, Qt::ControlModifier);
        settle();
        auto* outbox = qobject_cast<OutboxDialog*>(modal());
        ASSERT_NE(outbox, nullptr);
        outbox->table->selectRow(0);
        outbox->edit_button->click();
        settle();
        break;
      }
    }
    ASSERT_TRUE(wait_for([] { return box() != nullptr; })) << "nothing was asked";
    answer(c.yes);
    settle();
    if (!c.yes) {
      EXPECT_EQ(codes_of(*window), live) << "No must change nothing";
      continue;
    }
    if (c.how == Replace::NEW) {
      EXPECT_FALSE(window->invoice().has_content());  // cleared because the cashier said so
      continue;
    }
    // Yes: the lines are parked, then the other invoice opens.
    ASSERT_TRUE(wait_for([&] {
      return codes_of(*window) != live && window->invoice().has_content();
    })) << "the other invoice did not open";
    window->refresh_parked();
    const int expected_parked = parked_before + (c.how == Replace::PARKED_CLICK ? 0 : 1);
    ASSERT_TRUE(wait_for([&] {
      return window->parts().parked->table->rowCount() == expected_parked;
    })) << window->parts().parked->table->rowCount();
    bool kept = false;
    for (const Json& p : repo->temp_list("sale")) kept = kept || p.value("item_count", 0) == 2;
    EXPECT_TRUE(kept) << "the lines on screen were not parked";
    drafts->clear();
  }
}

}  // namespace
}  // namespace kova::test
