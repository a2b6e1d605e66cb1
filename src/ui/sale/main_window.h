#pragma once
// The retail sale invoice screen. Holds one InvoiceDocument that the grid, the footer and
// every save path read; the header and footer widgets hold what the operator types and
// are copied into the document before anything reads it. Keyboard focus returns to the
// barcode box after every action, and no handler waits on the network: server calls run
// on the window's task runner and answer on the GUI thread.
#include <QMainWindow>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/invoice_document.h"
#include "core/settings.h"
#include "core/task_runner.h"
#include "rules/json.h"
#include "ui/sale/grid_navigation.h"
#include "ui/sale/item_table_model.h"
#include "ui/sale/sale_controller.h"
#include "ui/sale/sale_status_bar.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace kova {

class DraftStore;
class EntryBar;
class InvoiceGridDelegate;
class ItemTableView;
class OfflineController;
class SyncEngine;
class ParkedPanel;
class Repository;
class SaleEntry;
class SaleFooter;
class SaleHeader;
class SaleSessions;
class ScanQueue;
struct SaleSession;
struct EntryMessage;
enum class SaleAction : int;

inline constexpr int HEARTBEAT_MS = 180000;
inline constexpr int AUTOSAVE_MS = 4000;
inline constexpr int SYNC_EVERY_MS = 1800000;
inline constexpr int PUSH_EVERY_MS = 60000;
inline constexpr int RECONNECT_FIRST_MS = 2000;
inline constexpr int RECONNECT_MAX_MS = 60000;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Narrower windows fold the parked-invoice panel away.
  static constexpr int PARKED_PANEL_FROM_PX = 1100;

  // `drafts` and `offline` may be null: a default draft store is made, and without an
  // offline controller the till never queues.
  MainWindow(Repository& repo, Json session = Json::object(), DraftStore* drafts = nullptr,
             OfflineController* offline = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  Repository& repo;
  Json session;
  TaskRunner runner;
  Latest latest;
  InvoiceDocument document;
  ItemTableModel model;
  SaleController controller;
  Settings local_settings;
  bool auto_print = true;
  DraftStore* drafts = nullptr;
  OfflineController* offline = nullptr;

  // The screen's parts, for the code that fills them in and for tests.
  SaleHeader* header = nullptr;
  EntryBar* entry = nullptr;
  ItemTableView* table = nullptr;
  InvoiceGridDelegate* delegate = nullptr;
  ParkedPanel* parked = nullptr;
  SaleFooter* footer = nullptr;
  QLabel* legend = nullptr;
  SaleStatusWidgets status;

  void focus_scan();
  void open_checkout();
  void edit_payment();
  void save_invoice();
  // Starts an empty invoice at once (the invoice on screen is dropped: callers keep it).
  void new_invoice();
  // The cashier's New (Ctrl+N, the footer's button): asks first when the invoice has lines.
  void ask_new_invoice();
  // The sales checked out and not yet on the server or in the outbox.
  SaleSessions& sale_sessions() { return *_sessions; }
  // The taken-back sale's own ids are kept with it (empty when the screen holds none).
  const std::string& pending_txn_id() const { return _taken_back_txn; }
  const std::string& queued_txn() const { return _queued_txn; }
  void remove_row(int position);
  // After a save or a queued save: the number and that sale's own figures.
  void show_last_invoice(const std::string& number, double grand_total, double received);
  void show_status(const QString& text, int seconds);

  void _pull_header();
  void _push_header();
  void _refresh_totals();
  void _apply_type_visibility();
  void _apply_payment_mode();
  void _load_next_number();
  void _navigate_table_from_cell(int row, int column, NavKey key);
  void _focus_first_qty();
  void _report(const std::exception_ptr& error);
  void _set_connection(bool online);

  // Entry, customer and return (main_window_entry.cpp, main_window_customer.cpp,
  // main_window_return.cpp).
  std::unique_ptr<SaleEntry> sale_entry;
  void scan_entered();
  void pick_product(const QString& initial = {});
  void pick_customer(const QString& initial = {});
  void add_customer();
  void open_return_picker();
  void open_invoice_list();
  void open_parked_list();
  // What a key of the keyboard map (sale_keymap.h) does.
  void run_key_action(SaleAction action);
  void _remove_row_at(int position);
  bool _handle_recent_command(const QString& text, QLineEdit* source);
  void _prepare_picked(const Json& product);
  void _apply_customer(const Json& customer);
  void _apply_return(long long invoice_no, const Json& lines);

  // Save, queue and print (main_window_save.cpp, main_window_print.cpp).
  // `new_sale`: the receipt of a sale just completed (a cash sale opens the drawer); never
  // for a reprint.
  void print_invoice(long long invoice_no, const std::string& saletype, bool autoprint = true,
                     const std::optional<Json>& payload = std::nullopt, bool new_sale = false);
  void reprint_last();
  void print_offline_slip(const std::string& slip_no, const Json& payload);
  void reprint_offline_row(const Json& row);
  void _fetch_and_print_thermal(long long invoice_no, const std::string& saletype);
  void open_cash_drawer();
  void open_outbox();
  bool _should_queue() const;
  // Whether the outbox may take the invoice on screen; says why not when it may not.
  bool _queue_allowed();
  void _start_session(bool queue);
  void _ask_server_before_resend(SaleSession session, bool queue);
  void _forget_taken_back();
  void _on_session_saved(const SaleSession& session);
  void _on_session_queued(const SaleSession& session);
  void _on_session_held(const SaleSession& session);
  void _on_session_question(const SaleSession& session);
  void _refresh_sessions_pill();
  // Lists the sales in flight; a held one can be taken back onto an empty screen.
  void open_sales_in_flight();
  void _take_back(long long id);
  void _load_queued(const std::string& client_txn_id);
  void _send_thermal_payload(const Json& payload, const std::string& number, bool new_sale = false);

  // Invoice lifecycle (main_window_lifecycle.cpp).
  void park_invoice();
  // Opening another invoice never drops one with lines: the cashier is asked to park it
  // (or, for a restore, to keep it) first.
  void open_parked(long long id);
  void open_saved(long long invoice_no);
  void _keep_screen_then(const QString& what, std::function<void()> then);
  void _open_parked_now(long long id);
  void _open_saved_now(long long invoice_no);
  void _park_then(std::function<void()> then);
  void _refresh_parked_sidebar();
  void _forget_queued_row();

  // Connection, queue, sync and autosave (main_window_timers.cpp).
  void _on_network_result(bool online);
  void _probe_reconnect();
  void toggle_forced_offline();
  void push_queue(bool force = false);
  void sync_catalogue(bool force = false);
  void _refresh_queue_label();
  void _refresh_cache_label();
  void _write_draft();
  void _offer_draft_recovery();
  void _restore_draft(const Json& record);
  // Shows an invoice just loaded into the document: columns, grid, header and totals.
  void _show_loaded_invoice();
  void _heartbeat();
  void _offline_mode_sync();
  // Asked before the window closes or the cashier signs out: false keeps the window.
  bool confirm_leave();

  // A question box that answers later (the window never blocks in a nested loop).
  void _ask(const QString& title, const QString& text, bool yes_default,
            std::function<void(bool)> answer);

  bool _pushing = false;
  bool _syncing = false;
  bool _parked_loading = false;
  bool _was_online = true;
  long long _last_network_activity_ms = 0;
  std::string _queued_txn;
  std::string _queued_slip;
  Json _parked_rows = Json::array();
  QTimer* _heartbeat_timer = nullptr;
  QTimer* _autosave_timer = nullptr;
  QTimer* _sync_timer = nullptr;
  QTimer* _push_timer = nullptr;
  QTimer* _offline_sync_timer = nullptr;

 signals:
  // The invoice passed its checks and is ready to be saved (or queued) as it stands.
  void save_requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void _build_layout();
  void _build_shortcuts();
  void _build_lifecycle();
  void _start_timers();
  // The reconnection probe while offline: every few seconds, backing off to a minute.
  void _schedule_reconnect(bool restart);
  void _connect_inputs();
  void _fill_lists();
  void _on_sale_type_changed();
  void _on_rate_changed();
  void _box(int icon, const QString& title, const QString& text);
  long long _cash_bank_id() const;
  void _connect_entry();
  void _connect_customer();
  std::string _rate_type() const;
  bool _till_online() const;
  bool _offline_for_customers() const;
  void _entry_message(const EntryMessage& message);
  void _back_to_scan();
  void _scans_answered();
  void _add_product(const Json& product, std::optional<double> qty, bool from_scan,
                    bool return_scan, double pcs, bool from_cache);
  void _name_search_typed(const QString& text);
  void _name_entry_return_pressed();
  void _qty_entry_done();
  void _price_entry_done();
  void _customer_text_edited(const QString& text);
  void _lookup_walkin();
  std::unique_ptr<ScanQueue> _scans;
  std::optional<Json> _pending_product;

  std::unique_ptr<DraftStore> _own_drafts;
  std::shared_ptr<SyncEngine> _sync_engine;  // shared with a sync job that outlives the window
  SaleSessions* _sessions = nullptr;
  // A sale taken back after an attempt that may have reached the server: its id and the
  // fingerprint of the payload first sent under it.
  std::string _taken_back_txn;
  std::string _taken_back_fingerprint;
  bool _taken_back_unknown = false;
  bool _checking_server = false;  // asking the server about a taken-back sale
  std::string _last_draft_text;   // the draft last written, so an unchanged one is not
  QTimer* _reconnect_timer = nullptr;
  int _reconnect_delay_ms = 0;
  bool _leave_confirmed = false;  // the cashier agreed to close
  bool _closing_now = false;      // a close is waiting for the sales in flight
  bool _suppress_signals = false;
  bool _constructing = true;
  // The sale type the cashier last chose: a new invoice starts from it, whatever the till
  // switched to on its own (a customer picked on a cash sale makes it credit).
  QString _chosen_sale_type;
};

}  // namespace kova
