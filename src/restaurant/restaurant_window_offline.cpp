// The restaurant screen's bills kept on this till: the offline bills window.
#include "core/serial_lane.h"
#include "restaurant/offline_bills_dialog.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"

namespace kova::restaurant {

// ---- offline bills

void RestaurantWindow::show_offline_bills_dialog() {
  // Gathers the kept bills and kitchen tickets into plain rows and hands them to a window that
  // works on these copies. What changes afterwards reaches it through the signals connected below.
  RestaurantStore* store = _store();
  if (!store) {
    set_status("Offline cache unavailable.");
    return;
  }
  _lane->drain();  // an action queued a moment ago is listed too
  std::vector<Json> rows;
  for (const OrderSnapshot& snap : store->order_snapshots(true))
    rows.push_back({{"order_no", snap.order_no},
                    {"local_ref", snap.local_ref},
                    {"order_type", snap.order_type},
                    {"table_id", snap.table_id},
                    {"status", snap.status},
                    {"sync_status", snap.sync_status},
                    {"payload", snap.payload}});
  std::vector<Json> kept;
  // These are the same two states _resend_kept searches, so a ticket listed here can be found when
  // its resend is asked for.
  for (const char* status : {"failed", "sending"})
    for (const PrintJob& job : store->print_jobs(status, "kot"))
      kept.push_back({{"id", job.id},
                      {"order_no", job.order_no},
                      {"source_ref", job.source_ref},
                      {"category_name", job.category_name},
                      {"attempts", job.attempts},
                      {"error", job.error},
                      {"next_try_at", job.next_try_at}});
  auto* dialog = new OfflineBillsDialog(rows, this, kept);
  // A resend goes out through this signal and its result comes back through kept_ticket_tried,
  // which also reports the timer's tries.
  connect(dialog, &OfflineBillsDialog::ticket_resend, this,
          [this](long long id) { resend_kept_ticket(id); });
  connect(this, &RestaurantWindow::kept_ticket_tried, dialog,
          &OfflineBillsDialog::show_ticket_tried);
  // The dialog outlives this function, as open() returns at once; it deletes itself on closing,
  // and its connections go with it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &OfflineBillsDialog::bill_opened, this, [this](const Json& payload) {
    load_payload_into_screen(payload);
    set_status("Offline bill loaded");
  });
  connect(dialog, &QDialog::finished, this, [this] { _refresh_offline_sync_status(); });
  dialog->open();
}

}  // namespace kova::restaurant
