// The restaurant screen's bills kept on this till: the offline bills window.
#include "core/cache.h"
#include "restaurant/offline_bills_dialog.h"
#include "restaurant/restaurant_window.h"

namespace kova::restaurant {

// ---- offline bills

void RestaurantWindow::show_offline_bills_dialog() {
  Cache* store = _store();
  if (!store) {
    set_status("Offline cache unavailable.");
    return;
  }
  auto* dialog = new OfflineBillsDialog(store->restaurant_order_snapshots(true), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &OfflineBillsDialog::bill_opened, this, [this](const Json& payload) {
    load_payload_into_screen(payload);
    set_status("Offline bill loaded");
  });
  connect(dialog, &QDialog::finished, this, [this] { _refresh_offline_sync_status(); });
  dialog->open();
}

}  // namespace kova::restaurant
