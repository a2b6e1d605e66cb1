// Renders the queue window with a row in every state, the restore offer, the duplicate
// question and the queue pill, for review when KOVA_SCREENSHOT_DIR is set.
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableWidget>

#include "sale_flow_fixture.h"
#include "support/sale_screen_probe.h"
#include "ui/outbox/outbox_dialog.h"
#include "ui/theme.h"

namespace kova::test {
namespace {

using SaleQueueScreens = SaleFlowTest;

TEST_F(SaleQueueScreens, Screenshots) {
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "set KOVA_SCREENSHOT_DIR to write screenshots";
  theme::apply(*qApp);
  QDir().mkpath(QString::fromUtf8(out));
  // Pending events are handled first so that the picture shows the latest state. A failed ASSERT
  // leaves only this lambda, so the later pictures are still taken.
  auto shot = [&](QWidget* widget, const char* name) {
    QApplication::processEvents();
    ASSERT_TRUE(widget->grab().save(QString::fromUtf8(out) + "/" + name + ".png"));
  };
  open_window();
  offline->set_forced(true);
  std::vector<std::string> txns;
  for (int i = 0; i < 4; ++i) {
    // Pairs items 0 and 4, 1 and 5, and so on, so the four invoices differ; products must hold at
    // least eight codes.
    add_codes({products[static_cast<std::size_t>(i)], products[static_cast<std::size_t>(i + 4)]});
    txns.push_back(
        offline->queue_invoice(SaleScreenProbe::document(*window).to_stored_payload(), "sale")
            .first);
    window->new_invoice();
  }
  // The first invoice is left as queued, so the four rows show queued, sent, unknown and failed.
  offline->outbox().mark_sent(txns[1], 1234);
  offline->outbox().mark_unknown(txns[2], "The server took too long to reply.");
  offline->outbox().mark_failed(txns[3],
                                "Line 1: rate below the minimum rate lock for this product; the "
                                "invoice was not saved by the server.");
  // The states were set on the outbox directly, so the label is brought up to date by hand before
  // its picture.
  SaleScreenProbe::refresh_queue_label(*window);
  SaleScreenProbe::set_connection(*window, false);
  shot(window->statusBar(), "queue_pill");

  OutboxDialog dialog(*offline, window->tasks(), *repo, {}, window.get());
  // The sent invoice is one of the four rows expected below.
  dialog.show_sent->setChecked(true);
  dialog.show();
  ASSERT_EQ(dialog.table->rowCount(), 4);
  shot(&dialog, "outbox_window");
  dialog.close();

  // The draft needs lines, or there would be nothing to offer back.
  add_codes({"P101", "P102", "P103"});
  window->write_draft();
  window->offer_draft_recovery();
  ASSERT_NE(box(), nullptr);
  shot(box(), "restore_offer");
  answer(false);

  // Asked directly with fixed words, so no second sale has to be saved; the answer is ignored.
  SaleScreenProbe::ask(*window, "Possible duplicate",
                       "An invoice with the same items and total was saved 2 minutes ago (invoice "
                       "1001).\n\nSave it anyway?",
                       false, [](bool) {});
  ASSERT_NE(box(), nullptr);
  shot(box(), "possible_duplicate");
  answer(false);
}

}  // namespace
}  // namespace kova::test
