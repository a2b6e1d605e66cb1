// The restaurant screen's dining floor, pending lists and order loading.
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/json_members.h"
#include "core/repository.h"
#include "restaurant/context_bar.h"
#include "restaurant/floor_rules.h"
#include "restaurant/pending_table.h"
#include "restaurant/restaurant_modes.h"
#include "restaurant/restaurant_replay.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"
#include "restaurant/table_grid.h"
#include "restaurant/totals_box.h"
#include "rules/num.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {

// Dining shows what the store holds about the tables. The other modes show pending orders, taken
// from the store while offline and asked from the server otherwise.
void RestaurantWindow::refresh_live_restaurant_state() {
  if (_order.mode == "dining") {
    reload_tables_from_store();
    return;
  }
  if (offline())
    _render_pending(_cached_pending());
  else
    load_pending_orders();
}

// Replaces the rows as a whole; without a store the floor becomes empty instead of keeping old
// tables.
void RestaurantWindow::reload_tables_from_store() {
  RestaurantStore* store = _store();
  _table_rows = store ? store->restaurant_tables() : std::vector<Json>{};
  render_tables();
}

void RestaurantWindow::render_tables() {
  // The search narrows what is drawn and leaves _table_rows complete, since loading an order reads
  // table details from it and must find a table the search hides.
  const auto rows = filter_tables(_table_rows, to_std(_table_search->text()));
  _table_grid->show_tables(rows, _order.table_id, _metrics.table_columns, _metrics.px(30));
}

// Opens what is on a table. Online, the server is asked for the table's status first, because
// another till may have changed it; offline or with the server out of reach, the stored row
// decides.
void RestaurantWindow::table_clicked(const Json& row) {
  const std::int64_t id = table_id(row);
  if (id <= 0) return;
  const std::string name = table_display_name(row);
  // Only the newest table or order the waiter asked for opens: an earlier click answered
  // late never replaces what is on screen by then, a table opened offline included.
  const long long token = _latest.begin("opening");
  if (offline()) {
    _probe_connection_if_needed();
    _use_stored_state(row, id, name);
    return;
  }
  set_status(to_qt("Checking " + name + "..."));
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this, [api, id] { return api->table_status(id); },
      [this, row, id, name, token](const Json& reply) {
        // Set before the token is checked: even an answer that comes too late to be shown proves
        // that the server can be reached.
        set_connection(true);
        if (!_latest.accept("opening", token)) return;
        const std::int64_t status = int_member(reply, "status");
        const std::int64_t invoice = int_member(reply, "invoice");
        // Changes the till has not yet sent win over the server's answer. Returning here also
        // leaves the stored table status as it is, so it is not replaced by a server state that
        // lacks those changes.
        if (_open_unsynced_copy(invoice, trimmed_member(row, "local_ref"))) return;
        _store_write([id, status, invoice](RestaurantStore& store) {
          store.update_restaurant_table_status(id, status, invoice, "");
        });
        // The reload goes through _after_store_writes so that it reads the status just handed to
        // _store_write and not the one before it.
        _after_store_writes([this] { reload_tables_from_store(); });
        _apply_table_selection(id, name, invoice);
      },
      [this, row, id, name, token](std::exception_ptr e) {
        if (!_latest.accept("opening", token)) return;
        // Only an unreachable server leads to the stored copy. An error the server itself answered
        // with is shown, and the order on screen stays.
        if (server_unavailable(e)) {
          set_connection(false);
          _use_stored_state(row, id, name);
          return;
        }
        set_status(to_qt(error_message(e)));
      });
}

// Opens a table from the till's store. The local reference is tried first and the order number
// only if that finds nothing, as an order made offline may have no number yet.
void RestaurantWindow::_use_stored_state(const Json& row, std::int64_t id,
                                         const std::string& name) {
  const std::string local_ref = trimmed_member(row, "local_ref");
  const std::int64_t invoice = int_member(row, "invoice");
  RestaurantStore* store = _store();
  std::optional<Json> snap;
  if (store && !local_ref.empty()) snap = store->restaurant_order_by_local_ref(local_ref);
  if (store && !snap && invoice > 0) snap = store->restaurant_order_by_no(invoice);
  if (snap) {
    load_payload_into_screen(*snap);
    set_status(to_qt("Offline cache \u2014 " + name + " loaded"));
    return;
  }
  // Without a stored copy the table opens as empty only if its row names neither an order number
  // nor a reference. Otherwise the waiter is told, because starting a new order there would hide
  // the one already on the table.
  if (invoice > 0)
    set_status(
        to_qt("Offline \u2014 order #" + std::to_string(invoice) + " is not cached on this till."));
  else if (!local_ref.empty())
    set_status("Offline order is not available in the local cache.");
  else
    _apply_table_selection(id, name, 0);
}

// A positive invoice means the table has an order, which is loaded; 0 selects the table for a new
// one.
void RestaurantWindow::_apply_table_selection(std::int64_t id, const std::string& name,
                                              std::int64_t invoice) {
  if (invoice > 0) {
    load_restaurant_order(invoice);
    return;
  }
  // Clicking the table already selected keeps the items entered so far. For another table the old
  // order is cleared first, and the new id and name are set after that so the clearing cannot
  // remove them.
  if (id != _order.table_id) clear_order_context(true, true);
  _order.table_id = id;
  _order.table_name = name;
  render_tables();
  set_status(to_qt(name + " selected"));
  focus_default_product_entry();
}

// Opens an order by number, looking in up to three places: the stored copy while offline, then
// unsent changes of this till, then the server. If the server cannot be reached, the stored copy
// is the last resort.
void RestaurantWindow::load_restaurant_order(std::int64_t order_no) {
  if (order_no <= 0) return;
  RestaurantStore* store = _store();
  if (offline()) {
    _probe_connection_if_needed();
    // Being offline without a stored copy does not end here: the server is still asked, and its
    // failure leads to the "not cached" message.
    if (store) {
      if (auto snap = store->restaurant_order_by_no(order_no)) {
        load_payload_into_screen(*snap);
        set_status(to_qt("Offline cache \u2014 Order #" + std::to_string(order_no) + " loaded"));
        return;
      }
    }
  }
  if (_open_unsynced_copy(order_no, "")) return;
  set_status(to_qt("Loading order #" + std::to_string(order_no) + "..."));
  // Replaces the token of the table click that may have led here, so from now on this request is
  // the one allowed to fill the screen.
  const long long token = _latest.begin("opening");
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this, [api, order_no] { return api->get_order(order_no); },
      [this, order_no, token](const Json& reply) {
        set_connection(true);
        if (!_latest.accept("opening", token)) return;
        // Work of this order queued while the server read it: the till's copy is newer.
        if (_open_unsynced_copy(order_no, "")) return;
        Json doc = reply;
        if (RestaurantStore* s = _store()) {
          // The order's fields may sit under "header" or at the top level. The status and
          // reference are copied out before doc is changed below.
          const Json& h = doc.contains("header") && doc["header"].is_object() ? doc["header"] : doc;
          std::string status = text_member(h, "status");
          // A server that keeps no reference: the order keeps the one this till gave it, so
          // its tickets and queued work stay under one name.
          std::string ref = trimmed_member(h, "local_ref");
          if (ref.empty()) ref = trimmed_member(doc, "local_ref");
          // If the reply for order 57 has no reference but the stored copy of 57 does, that one is
          // written into doc. The snapshot and the screen both use doc afterwards, so they agree
          // on the name.
          if (ref.empty()) {
            if (const auto known = s->restaurant_order_by_no(order_no)) {
              ref = trimmed_member(*known, "local_ref");
              if (!ref.empty()) {
                doc["local_ref"] = ref;
                doc["client_ref"] = ref;
              }
            }
          }
          // "pending" is not among the statuses _order_closed_here refuses, so an order that came
          // without a status can still be worked on.
          if (status.empty()) status = "pending";
          _store_write([doc, order_no, ref, status](RestaurantStore& store) {
            store.save_restaurant_order_snapshot(doc, order_no, ref, "synced", status);
          });
        }
        load_payload_into_screen(doc);
      },
      [this, order_no, token](std::exception_ptr e) {
        if (!_latest.accept("opening", token)) return;
        if (server_unavailable(e)) {
          set_connection(false);
          _load_order_from_store_or_say(order_no);
          return;
        }
        set_status(to_qt(error_message(e)));
      });
}

// True means the local copy is already on screen, so the caller must stop; going on would replace
// unsent changes with the server's older order. Without a store there is nothing to protect and
// the answer is false.
bool RestaurantWindow::_open_unsynced_copy(std::int64_t order_no, const std::string& local_ref) {
  RestaurantStore* store = _store();
  if (!store) return false;
  const std::optional<Json> copy = unsynced_order_copy(*store, order_no, local_ref);
  if (!copy) return false;
  load_payload_into_screen(*copy);
  set_status(QString::fromUtf8("Local offline changes loaded \u2014 syncing in background"));
  return true;
}

// Used after a failed request. Unlike the offline branch of load_restaurant_order it does not ask
// the server again, so a failure cannot start another round.
void RestaurantWindow::_load_order_from_store_or_say(std::int64_t order_no) {
  RestaurantStore* store = _store();
  if (store) {
    if (auto snap = store->restaurant_order_by_no(order_no)) {
      load_payload_into_screen(*snap);
      set_status(to_qt("Offline cache \u2014 Order #" + std::to_string(order_no) + " loaded"));
      return;
    }
  }
  set_status(
      to_qt("Offline \u2014 Order #" + std::to_string(order_no) + " is not cached on this till."));
}

// Replaces everything on the order screen with one document, whether it came from the server, the
// store or the pending list. The document is read in full into loaded before the first field
// changes, while _order.mode is still the mode of the previous order.
void RestaurantWindow::load_payload_into_screen(const Json& document) {
  _latest.begin("opening");  // what is put on screen now wins over an open still out
  const LoadedOrder loaded = read_order_document(document, _order.mode, _table_rows);
  const OrderContext& o = loaded.order;
  set_mode(o.mode);
  _latest.begin("code");  // a code look-up still out was for the order on screen before
  _order.order_no = o.order_no;
  _order_no_edit->setText(o.order_no > 0 ? QString::number(o.order_no) : QString());
  _order.local_ref = o.local_ref;
  // Outside dining the table is reset, so a table selected earlier does not stay attached to a
  // delivery or another order without one.
  _order.table_id = o.mode == "dining" ? o.table_id : 0;
  _order.table_name = o.mode == "dining" ? o.table_name : "";
  const int waiter = _waiter_combo->findData(static_cast<qlonglong>(o.waiter_id));
  // A waiter who is not in the list gives index -1, and the first entry is chosen instead of
  // leaving the box without a selection.
  _waiter_combo->setCurrentIndex(o.waiter_id > 0 && waiter >= 0 ? waiter : 0);
  _context->set_name_quietly(to_qt(o.customer_name));
  _context->phone()->setText(to_qt(o.customer_phone));
  _context->address()->setText(to_qt(o.customer_address));
  _remarks->setText(to_qt(o.remarks));
  _order.delivery_person_t_id = o.delivery_person_t_id;
  _order.delivery_person_name = o.delivery_person_name;
  _order.food_app_id = o.food_app_id;
  _order.food_app_name = o.food_app_name;
  _order.food_app_order_no = o.food_app_order_no;
  _order.credit_customer_id = o.credit_customer_id;
  // One choice box serves two purposes: it selects the delivery person in delivery mode and the
  // food app in the other modes.
  _context->select_choice(o.mode == "delivery" ? o.delivery_person_t_id : o.food_app_id);
  _context->app_order_no()->setText(to_qt(o.food_app_order_no));
  _cart.clear();
  for (const CartLine& line : loaded.lines) _cart.append(line);

  // A loaded order keeps its stored tax percent until the tax mode is changed again.
  const std::string tax_mode = loaded.tax_mode.empty() ? _adjustments.tax_mode : loaded.tax_mode;
  // The tax mode was taken out just above because this assignment overwrites it: a document that
  // names none keeps the mode the screen had, and only "custom" lets the percent be edited.
  _adjustments = loaded.boxes;
  _adjustments.tax_mode = tax_mode;
  _totals->set_tax_editable(_adjustments.tax_mode == "custom");
  _totals->show_boxes(_adjustments);
  _payment_amount->setText(to_qt(loaded.payment_amount));
  refresh_cart();
  render_tables();
  // Callers that want another message, such as the offline cache notice, set it after this method
  // returns, as this line would replace theirs.
  set_status(o.order_no > 0 ? to_qt("Order #" + std::to_string(o.order_no) + " loaded")
                            : "Offline order loaded");
  focus_default_product_entry();
}

// Outside dining the stored list is drawn first and the server asked afterwards, so the waiter
// sees orders at once and the answer updates them.
void RestaurantWindow::_apply_mode_side_panel() {
  const bool dining = _order.mode == "dining";
  _table_search->setVisible(dining);
  _tables_scroll->setVisible(dining);
  _pending_frame->setVisible(!dining);
  if (dining) {
    reload_tables_from_store();
    return;
  }
  _render_pending(_cached_pending());
  load_pending_orders();
}

std::vector<Json> RestaurantWindow::_cached_pending() const {
  RestaurantStore* store = _store();
  if (!store) return {};
  return store->restaurant_pending_orders(order_type_for_mode(_order.mode));
}

// Fetches the pending list for the mode at the time of the call. The order type is captured with
// the request, because the reply must be stored under the type that was asked for, not the one on
// screen by then.
void RestaurantWindow::load_pending_orders() {
  const std::string type = order_type_for_mode(_order.mode);
  const long long token = _latest.begin("pending");
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this, [api, type] { return api->pending_orders(type); },
      [this, token, type](const Json& reply) {
        if (!_latest.accept("pending", token)) return;
        set_connection(true);
        Json rows = Json::array();
        // The rows are accepted under "orders" or "results". A reply with neither counts as an
        // empty list, which then replaces the stored one too.
        if (reply.contains("orders") && reply["orders"].is_array())
          rows = reply["orders"];
        else if (reply.contains("results") && reply["results"].is_array())
          rows = reply["results"];
        if (_store()) {
          _store_write([type, rows](RestaurantStore& store) {
            store.replace_restaurant_pending_orders(type, rows);
          });
          // Both checks are repeated after the write. The token alone does not catch a change from
          // delivery to dining, since dining starts no pending request that would replace it; the
          // comparison of types does.
          _after_store_writes([this, token, type] {
            if (_latest.accept("pending", token) && order_type_for_mode(_order.mode) == type)
              _render_pending(_cached_pending());
          });
          return;
        }
        if (order_type_for_mode(_order.mode) == type)
          _render_pending(std::vector<Json>(rows.begin(), rows.end()));
      },
      [this, token](std::exception_ptr e) {
        if (!_latest.accept("pending", token)) return;
        if (server_unavailable(e)) set_connection(false);
        // Any failure falls back to the stored list for the mode now on screen, while only an
        // unreachable server changes the connection state.
        _render_pending(_cached_pending());
      });
}

// The kept rows and both tables are changed together, because open_pending_entry takes a row's
// position in a table as an index into _pending_orders.
void RestaurantWindow::_render_pending(const std::vector<Json>& rows) {
  _pending_orders = rows;
  _pending_table->show_entries(rows);
  if (_pending_dialog_table) _pending_dialog_table->show_entries(rows);
}

void RestaurantWindow::open_pending_entry(int index) {
  if (index < 0 || index >= static_cast<int>(_pending_orders.size())) return;
  // Copied, not referenced: a new list can replace _pending_orders while the entry is being
  // opened, which would leave a reference pointing at nothing.
  const Json entry = _pending_orders[static_cast<std::size_t>(index)];
  if (_pending_dialog) _pending_dialog->close();
  const std::int64_t no = int_member(entry, "order_no");
  // An entry with a server number is loaded by that number. One without exists on this till alone
  // and is opened from its own data, either its "payload" or, lacking that, the entry itself.
  if (no > 0) {
    load_restaurant_order(no);
    return;
  }
  if (entry.contains("payload") && entry["payload"].is_object())
    load_payload_into_screen(entry["payload"]);
  else
    load_payload_into_screen(entry);
}

void RestaurantWindow::show_pending_orders_dialog() {
  // There is one such window at a time; a second request brings it to the front.
  if (_pending_dialog) {
    _pending_dialog->raise();
    _pending_dialog->activateWindow();
    return;
  }
  const QString mode_text = to_qt(button_text_for_mode(_order.mode));
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(mode_text + " Pending Orders");
  dialog->resize(760, 500);
  auto* lay = new QVBoxLayout(dialog);
  auto* title = new QLabel(mode_text + QString::fromUtf8(" \u2014 Pending Orders"), dialog);
  title->setObjectName("restaurantPendingDialogTitle");
  title->setStyleSheet("font-size: 15px; font-weight: 700;");
  lay->addWidget(title);
  lay->addWidget(new QLabel("Double-click or press Enter to open an order.", dialog));
  auto* table = new PendingTable(dialog);
  table->setStyleSheet(_pending_table->styleSheet());
  lay->addWidget(table, 1);
  auto* close = new QPushButton("Close", dialog);
  close->setFixedHeight(30);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(close);
  lay->addLayout(row);
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  connect(table, &PendingTable::entry_opened, this, &RestaurantWindow::open_pending_entry);
  // The dialog deletes itself on closing, so both pointers are cleared here. Otherwise the check
  // at the top and _render_pending would use a window that no longer exists.
  connect(dialog, &QObject::destroyed, this, [this] {
    _pending_dialog = nullptr;
    _pending_dialog_table = nullptr;
  });
  // Set before the first render, which fills the dialog's table only through these members.
  _pending_dialog = dialog;
  _pending_dialog_table = table;
  dialog->setStyleSheet(_root->styleSheet());
  _render_pending(_cached_pending());
  load_pending_orders();
  dialog->open();
}

// Updates one table's stored status in the background, without touching the order on screen. It
// takes no token, as it opens nothing.
void RestaurantWindow::_refresh_one_table_status(std::int64_t table_id) {
  if (table_id <= 0 || offline()) return;
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this, [api, table_id] { return api->table_status(table_id); },
      [this, table_id](const Json& reply) {
        set_connection(true);
        // The two numbers are read from the reply now, since the write may run after this callback
        // has returned and the reply is gone.
        _store_write([table_id, status = int_member(reply, "status"),
                      invoice = int_member(reply, "invoice")](RestaurantStore& store) {
          store.update_restaurant_table_status(table_id, status, invoice, "");
        });
        _after_store_writes([this] {
          // The mode is checked when the write is done, not when the request was made, as the
          // waiter may have left the dining floor by then.
          if (_order.mode == "dining") reload_tables_from_store();
        });
      },
      [this](std::exception_ptr e) {
        // Other errors are passed over silently: the waiter did not ask for this request, and the
        // stored status simply stays as it was.
        if (server_unavailable(e)) set_connection(false);
      });
}

}  // namespace kova::restaurant
