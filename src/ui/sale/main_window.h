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
struct OutboxRow;
class ConnectionMonitor;
class TillJournal;
class SerialLane;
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

// The widgets of the screen, for keys and clicks from outside (tests, the legend check).
struct SaleScreenParts {
  SaleHeader* header = nullptr;
  EntryBar* entry = nullptr;
  ItemTableView* table = nullptr;
  InvoiceGridDelegate* delegate = nullptr;
  ParkedPanel* parked = nullptr;
  SaleFooter* footer = nullptr;
  QLabel* legend = nullptr;
  SaleStatusWidgets status;
};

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
  // The till's cash-up journal (may stay null): every sale this screen saves is written to
  // it, and F10 opens the cash-up. Without an open shift the cashier is offered one.
  void set_journal(TillJournal* journal);

  // What the screen shows; only the window's own actions change it.
  const InvoiceDocument& invoice() const { return document; }
  const ItemTableModel& grid_model() const { return model; }
  const SaleScreenParts& parts() const { return _parts; }
  // The sales checked out and not yet on the server or in the outbox.
  SaleSessions& sale_sessions() { return *_sessions; }
  // The window's background jobs (for waiting on them; the window owns them).
  TaskRunner& tasks() { return runner; }
  bool syncing() const;
  bool pushing() const { return _pushing; }
  // The taken-back sale's own ids are kept with it (empty when the screen holds none).
  const std::string& pending_txn_id() const { return _taken_back_txn; }
  const std::string& queued_txn() const { return _queued_txn; }

  // The cashier's actions, each safe at any moment (a sale being saved is its own).
  void focus_scan();
  void open_checkout();
  void edit_payment();
  void save_invoice();
  // Starts an empty invoice at once (the invoice on screen is dropped: callers keep it).
  void new_invoice();
  // The cashier's New (Ctrl+N, the footer's button): asks first when the invoice has lines.
  void ask_new_invoice();
  void remove_row(int position);
  void scan_entered();
  // Rows a product or customer picker lists.
  static constexpr int SEARCH_LIMIT = 25;
  void pick_product(const QString& initial = {});
  // A product chosen in a picker: added as the pick adds it (quantity asked when set so).
  void add_picked(const Json& product);
  void pick_customer(const QString& initial = {});
  // A customer chosen in a picker or the walk-in look-up.
  void apply_customer(const Json& customer);
  void add_customer();
  void open_return_picker();
  void open_invoice_list();
  void open_parked_list();
  // What a key of the keyboard map (sale_keymap.h) does.
  void run_key_action(SaleAction action);
  // Copies what the header and footer boxes hold into the invoice and shows its totals.
  void apply_header();
  // `new_sale`: the receipt of a sale just completed (a cash sale opens the drawer); never
  // for a reprint.
  void print_invoice(long long invoice_no, const std::string& saletype, bool autoprint = true,
                     const std::optional<Json>& payload = std::nullopt, bool new_sale = false);
  void print_receipt_payload(const Json& payload, const std::string& number, bool new_sale = false);
  void reprint_last();
  void print_offline_slip(const std::string& slip_no, const Json& payload);
  void reprint_offline_row(const OutboxRow& row);
  void open_cash_drawer();
  // The shift, paid-in and paid-out, the X and the Z report (F10).
  void open_cash_up();
  void open_outbox();
  // Lists the sales in flight; a held one can be taken back onto an empty screen.
  void open_sales_in_flight();
  // Opens a queued invoice for editing (the queue window's Edit).
  void open_queued(const std::string& client_txn_id);
  void park_invoice();
  // Opening another invoice never drops one with lines: the cashier is asked to park it
  // (or, for a restore, to keep it) first.
  void open_parked(long long id);
  void open_saved(long long invoice_no);
  void refresh_parked();
  void toggle_forced_offline();
  void push_queue(bool force = false);
  void sync_catalogue(bool force = false);
  // A connectivity answer (the heartbeat's, a save's, the reconnection probe's).
  void on_network_result(bool online);
  void probe_reconnect();
  // The draft of the invoice on screen, written now (the autosave timer does it every
  // few seconds), and the offer to restore one left by a run that ended unexpectedly.
  void write_draft();
  void offer_draft_recovery();
  // Asked before the window closes: false keeps the window.
  bool confirm_leave();
  // Closes the screen for the next operator's sign-in, by the same rules as a close: the
  // cashier is asked (without blocking) about what is not saved, and sales being saved
  // finish first.
  void sign_out();
  // After a save or a queued save: the number and that sale's own figures.
  void show_last_invoice(const std::string& number, double grand_total, double received);
  void show_status(const QString& text, int seconds);

 signals:
  // The invoice passed its checks and is ready to be saved (or queued) as it stands.
  void save_requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Tests set scenes the keys cannot reach quickly (prices of lines, a stock figure).
  friend class SaleScreenProbe;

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

  SaleScreenParts _parts;
  SaleHeader*& header = _parts.header;
  EntryBar*& entry = _parts.entry;
  ItemTableView*& table = _parts.table;
  InvoiceGridDelegate*& delegate = _parts.delegate;
  ParkedPanel*& parked = _parts.parked;
  SaleFooter*& footer = _parts.footer;
  QLabel*& legend = _parts.legend;
  SaleStatusWidgets& status = _parts.status;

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
  void _remove_row_at(int position);
  bool _handle_recent_command(const QString& text, QLineEdit* source);
  void _open_return_picker_now();
  void _apply_return(long long invoice_no, const Json& lines);

  // Save, queue and print (main_window_save.cpp, main_window_print.cpp).
  void _fetch_and_print_thermal(long long invoice_no, const std::string& saletype);
  // Sends the drawer pulse through the receipt printer (the focus stays where it is).
  void _pulse_drawer();
  bool _should_queue() const;
  // Whether the outbox may take the invoice on screen; says why not when it may not.
  bool _queue_allowed();
  void _start_session(bool queue);
  void _ask_server_before_resend(SaleSession session, bool queue);
  void _forget_taken_back();
  void _on_session_saved(const SaleSession& session);
  void _on_session_queued(const SaleSession& session);
  void _on_session_held(const SaleSession& session);
  // Whether the screen is empty and the cashier has begun nothing on it: only then does a
  // sale the server refused come back onto it by itself.
  bool _screen_untouched() const;
  void _on_session_question(const SaleSession& session);
  void _refresh_sessions_pill();
  void _take_back(long long id);

  // Invoice lifecycle (main_window_lifecycle.cpp).
  void _keep_screen_then(const QString& what, std::function<void()> then);
  void _open_parked_now(long long id);
  void _open_saved_now(long long invoice_no);
  void _park_then(std::function<void()> then);
  void _forget_queued_row();

  // Connection, queue, sync and autosave (main_window_timers.cpp).
  void _refresh_queue_label();
  void _restore_draft(const Json& record);
  // Shows an invoice just loaded into the document: columns, grid, header and totals.
  void _show_loaded_invoice();
  void _offline_mode_sync();

  // The question before leaving (empty: nothing to ask).
  QString _leave_question(bool signing_out) const;
  // A question box that answers later (the window never blocks in a nested loop).
  void _ask(const QString& title, const QString& text, bool yes_default,
            std::function<void(bool)> answer);

  bool _pushing = false;
  bool _parked_loading = false;
  bool _parking = false;  // a park waits for the server's answer
  bool _was_online = true;
  std::string _queued_txn;
  std::string _queued_slip;
  Json _parked_rows = Json::array();
  QTimer* _autosave_timer = nullptr;
  QTimer* _offline_sync_timer = nullptr;

  void _build_layout();
  void _build_shortcuts();
  // The status pills (queue, connection, sales in flight) and the parked-invoice buttons.
  void _connect_status_and_parking();
  void _start_timers();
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
  // False, with the reason on the status line, while a scanned code is still being looked
  // up (the invoice is not complete until its answer has landed) or the invoice is being
  // parked (it is not sold, nor parked twice, while that answer is out).
  bool _invoice_settled(const char* before);
  void _add_product(const Json& product, std::optional<double> qty, bool from_scan,
                    bool return_scan, double pcs, bool from_cache);
  void _name_search_typed(const QString& text);
  void _name_entry_return_pressed();
  void _qty_entry_done();
  void _price_entry_done();
  void _customer_text_edited(const QString& text);
  void _lookup_walkin();
  std::unique_ptr<ScanQueue> _scans;
  // Counts the invoices shown: a new one, or one loaded (parked, saved, queued, restored,
  // taken back). An answer about an earlier invoice never lands on this one.
  long long _invoice_serial = 0;
  std::optional<Json> _pending_product;

  std::unique_ptr<DraftStore> _own_drafts;
  // The heartbeat, reconnection probe, push and catalogue-sync timers and the cache label.
  ConnectionMonitor* _monitor = nullptr;
  SaleSessions* _sessions = nullptr;
  // A sale taken back after an attempt that may have reached the server: its id and the
  // fingerprint of the payload first sent under it.
  std::string _taken_back_txn;
  std::string _taken_back_fingerprint;
  bool _taken_back_unknown = false;
  bool _checking_server = false;  // asking the server about a taken-back sale
  std::string _last_draft_text;   // the draft last written, so an unchanged one is not
  bool _leave_confirmed = false;  // the cashier agreed to close
  bool _closing_now = false;      // a close is waiting for the sales in flight
  bool _signing_out = false;      // the close asked for is the operator's sign-out
  TillJournal* _journal = nullptr;
  // Journal writes run here, in order, so the GUI thread never waits for their disk sync;
  // closing the window runs what was posted.
  std::unique_ptr<SerialLane> _journal_lane;
  bool _suppress_signals = false;
  bool _constructing = true;
  // The sale type the cashier last chose: a new invoice starts from it, whatever the till
  // switched to on its own (a customer picked on a cash sale makes it credit).
  QString _chosen_sale_type;
};

}  // namespace kova
