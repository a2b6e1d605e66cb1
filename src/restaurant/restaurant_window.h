#pragma once
// The restaurant screen: five order modes, the dining floor and the pending lists, the
// menu, the cart with its adjustments and totals, and the order actions. The rules live
// in plain classes (cart, totals, payload, floor rules, metrics); this class lays out the
// widgets, forwards input and runs the server calls through its own task runner.
#include <QMainWindow>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task_runner.h"
#include "restaurant/order_action.h"
#include "restaurant/order_payload.h"
#include "restaurant/ui_metrics.h"
#include "rules/json.h"

class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kova {
class Cache;
class OfflineController;
class Repository;
class TillJournal;
class RestaurantApi;
class ConnectionMonitor;
class SerialLane;
}  // namespace kova

namespace kova::restaurant {

class CartView;
class OfflineReplay;
class ContextBar;
class PendingTable;
class RestaurantStore;
class ProductCardGrid;
class TableGrid;
class Toast;
class TotalsBox;

class RestaurantWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int LIVE_RESTAURANT_REFRESH_MS = 5000;
  static constexpr int RESTAURANT_PUSH_MS = 15000;
  static constexpr int CONNECTION_PROBE_MS = 4000;
  static constexpr int SYNC_EVERY_MS = 1800000;
  static constexpr int RESIZE_DEBOUNCE_MS = 120;

  // The questions the screen asks the operator; tests replace them.
  struct Prompts {
    std::function<std::optional<int>(const QString& title, const QString& label,
                                     const QStringList& items)>
        choose;
    std::function<bool(const QString& title, const QString& text)> confirm;
    std::function<std::optional<QString>(const QString& title, const QString& label)> ask_text;
    std::function<void(const QString& title, const QString& text)> inform;
    // Product and credit-customer pickers: the chosen row, or none when cancelled.
    std::function<std::optional<Json>(const QString& search)> pick_product;
    std::function<std::optional<Json>(const QString& search)> pick_customer;
    // The payment confirmation: 0 cancelled, 1 save only, 2 save and print.
    std::function<int(const Json& totals, const Json& payment)> confirm_payment;
  };

  RestaurantWindow(Repository& repository, const Json& session, OfflineController* controller,
                   QWidget* parent = nullptr);
  ~RestaurantWindow() override;

  // The till's cash-up journal (may stay null): every order paid here is written to it,
  // and F10 opens the cash-up. Without an open shift the operator is offered one.
  void set_journal(TillJournal* journal);
  // The shift, paid-in and paid-out, the X and the Z report (F10, the bar's button).
  void open_cash_up();
  // Ctrl+Shift+Q: asks, then closes the screen so that the sign-in comes again. Refused
  // while an order action waits for its answer.
  void sign_out();

  Prompts& prompts() { return _prompts; }
  TaskRunner& tasks() { return *_tasks; }
  Repository& repository() const { return _repository; }
  // This tenant's restaurant store (null when it could not be opened).
  RestaurantStore* store() const { return _store(); }

  // ---- state
  const std::string& mode() const { return _order.mode; }
  OrderContext order_context() const;
  const RestaurantCart& cart() const { return _cart; }
  const Adjustments& adjustments() const { return _adjustments; }
  const std::vector<Json>& pending_orders() const { return _pending_orders; }
  const std::vector<Json>& table_rows() const { return _table_rows; }
  std::int64_t category_id() const { return _category_id; }
  const UiMetrics& metrics() const { return _metrics; }
  bool busy() const;
  QString status_text() const;

  // ---- modes and context
  void set_mode(const std::string& key);
  void clear_order_context(bool table = true, bool customer = true);
  void reset_after_open_action(const std::string& mode);
  void show_toast(const QString& message, const QString& type = "info", int timeout_ms = 2600);
  void set_status(const QString& text);
  void apply_customer(const Json& customer);

  // ---- menu and cart
  void load_product_cards();
  void show_products(const std::vector<Json>& products);
  void open_product_search(const QString& text);
  void search_product_code();
  void prepare_quick_product(const Json& product);
  void add_quick_product();
  void add_product_to_cart(const Json& product, double qty, double rate, bool replace_rate);
  void refresh_cart();
  void refresh_totals();
  Json totals_payload() const;
  Json build_order_payload(const std::string& action) const;
  bool validate_open_order();
  void focus_default_product_entry();

  // ---- tables and pending orders
  void refresh_live_restaurant_state();
  void reload_tables_from_store();
  void render_tables();
  void table_clicked(const Json& row);
  void load_restaurant_order(std::int64_t order_no);
  void load_payload_into_screen(const Json& document);
  void load_pending_orders();
  void open_pending_entry(int index);
  void show_pending_orders_dialog();
  void shift_current_order_table();
  void cancel_current_order();

  // ---- order actions
  void save_open_order();
  void run_kot_order();
  void run_preprint_order();
  void run_paid_order();
  // Sends the action, or queues it when the server cannot be reached or earlier work of
  // its order still waits. Its answer updates its own order: in the store always, on
  // screen only while that order is still there.
  void send_or_queue(OrderAction action);
  // Sends the kitchen tickets kept after a failed print again (quietly while the printer
  // stays off).
  void retry_kept_prints();
  // Sends one kept kitchen ticket now, whatever its back-off (the waiter asked: a failure
  // is told).
  void resend_kept_ticket(std::int64_t job_id);

  // ---- offline work
  // Starts a replay run of the actions recorded offline.
  void push_offline_actions();
  bool pushing_offline_actions() const { return _pushing_restaurant; }
  void show_offline_bills_dialog();

  // ---- connection and catalogue
  void set_connection(bool reachable);
  bool offline() const;
  void sync_catalogue();
  void refresh_responsive();
  // Lays the screen out as if the usable screen area were `size` (tests and screenshots
  // on a virtual screen); an empty size goes back to the real screen.
  void override_screen_area(const QSize& size);

 signals:
  // A kept kitchen ticket was tried again: printed, or why not (it is kept).
  void kept_ticket_tried(qlonglong job_id, bool printed, const QString& error);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void _build();
  // What leaving would cost, as the question to ask (empty: nothing to mention).
  QString _leave_question(bool signing_out) const;
  bool _refuse_leaving_while_sending();
  void _wire();
  void _load_bootstrap_data();
  void _load_categories(bool load_cards = true);
  void _category_changed(int row);
  void _show_cached_cards(long long token);
  void _apply_metrics();
  UiMetrics _measure() const;
  void _apply_fresh_order_defaults();
  void _update_mode_adjustment_visibility();
  void _adjustment_edited(const QString& kind, const QString& source);
  void _apply_mode_side_panel();
  void _render_pending(const std::vector<Json>& rows);
  std::vector<Json> _cached_pending() const;
  void _use_stored_state(const Json& row, std::int64_t id, const std::string& name);
  void _apply_table_selection(std::int64_t id, const std::string& name, std::int64_t invoice);
  void _refresh_one_table_status(std::int64_t table_id);
  // The restaurant store when it is open, else null.
  RestaurantStore* _store() const;
  // Copies the floor plan from the catalogue into the restaurant store (on a worker).
  void _copy_tables_from_catalogue();
  // Says when other sign-ins' unsent restaurant work is kept on this till.
  void _warn_about_other_tenants();
  void _refresh_connection();
  void _refresh_offline_sync_status();
  void _probe_connection_if_needed();
  // The push and catalogue-sync timers and the probe's answers (restaurant_window_connection.cpp).
  void _start_monitor();
  void _load_order_from_store_or_say(std::int64_t order_no);
  // Opens the till's copy of the order when some of its work has not reached the server
  // (it is newer than the server's); false when there is none.
  bool _open_unsynced_copy(std::int64_t order_no, const std::string& local_ref);
  // Which order the screen is on (its reference, else its number, else its table), to
  // tell whether a picker's answer still belongs to it.
  std::string _order_on_screen() const;
  void _open_customer_picker(const QString& text);
  void _customer_name_edited(const QString& text);
  void _product_name_edited(const QString& text);
  void _code_lookup_from_cache(const std::string& code, bool after_failure, const QString& error);
  // order actions and their printing
  void _ensure_local_ref();
  // True (with the reason in the status line) when this till knows the order on screen
  // as settled or cancelled already.
  bool _order_closed_here();
  bool _must_queue(const OrderAction& action) const;
  void _print_online_kot(const Json& reply, const Json& payload, std::int64_t order_no);
  void _print_offline_kot(const std::string& local_ref, const Json& payload);
  void _send_kitchen_ticket(const std::string& text, const std::string& source_ref,
                            std::int64_t order_no, std::int64_t category_id,
                            const std::string& category_name, const Json& job_payload);
  void _start_bill_print(bool final_receipt, std::int64_t order_no, const Json& payload,
                         const Json& totals, const Json& payment, bool offline,
                         const std::string& local_ref);
  // Opens the cash drawer on its own (a cash bill settled without a receipt).
  void _open_drawer();
  void _resend_kept(std::int64_t job_id, bool asked);
  // the action path
  bool _on_screen(const OrderAction& action) const;
  void _set_action_running(const std::string& kind, bool running);
  void _action_landed(const OrderAction& action, const Json& reply, bool live);
  // The order on screen differs from what its save, ticket or pre-bill sent.
  bool _changed_since(const OrderAction& action) const;
  // Keeps those changes on screen: the order learns its number, a ticket's lines count
  // as printed.
  void _keep_changes_made_since(const OrderAction& action, std::int64_t order_no);
  void _action_failed(const OrderAction& action, const std::exception_ptr& error);
  // `check_first`: the send went out and its answer was lost.
  void _queue_action(OrderAction action, bool check_first);
  void _send_or_queue_now(OrderAction action);
  // The replay's next action (none: the run is over); `check` asks the server first.
  void _push_next(std::optional<OrderAction> action, bool check);
  // The screen's own writes to the store go to the store lane, in order, so the GUI thread
  // never waits for a write or its disk sync; what must see them runs after them.
  void _store_write(std::function<void(RestaurantStore&)> write);
  void _after_store_writes(std::function<void()> then);
  void _context_picker_changed(int index);

  Repository& _repository;
  Json _session;
  OfflineController* _controller;
  // Shared with the jobs that use them: a job still running when the window closes keeps
  // what it uses alive and its answer is dropped; closing never waits for it.
  std::shared_ptr<RestaurantApi> _api;
  std::unique_ptr<TaskRunner> _tasks;
  std::shared_ptr<RestaurantStore> _rstore;
  // Declared after the store: closing runs every write posted before the store goes.
  std::unique_ptr<SerialLane> _lane;
  Prompts _prompts;

  OrderContext _order;
  RestaurantCart _cart;
  Adjustments _adjustments;
  TaxRates _tax_rates;
  double _service_setting = 0;
  std::int64_t _category_id = 0;
  std::optional<Json> _quick_product;
  std::vector<Json> _pending_orders;
  std::vector<Json> _table_rows;
  Latest _latest;
  bool _saving_order = false;
  bool _leave_confirmed = false;  // the waiter already agreed to leave (signing out)
  bool _pushing_restaurant = false;
  bool _push_again = false;                      // work was queued behind the run going
  std::shared_ptr<OfflineReplay> _replay;        // used on the store lane only
  std::vector<std::int64_t> _kept_prints_out;    // kept tickets being sent again
  std::vector<std::int64_t> _kept_prints_asked;  // ... of which the waiter asked for news
  bool _have_metrics = false;
  UiMetrics _metrics;
  QSize _screen_override;

  // widgets
  QWidget* _root = nullptr;
  std::vector<QPushButton*> _mode_buttons;
  QPushButton* _offline_bills_button = nullptr;
  QPushButton* _cash_up_button = nullptr;
  QPushButton* _sign_out_button = nullptr;
  TillJournal* _journal = nullptr;
  // The paid order in the journal: saved as `order_no`, or queued (`order_no` 0).
  void _journal_settled(const OrderAction& action, std::int64_t order_no);
  QLabel* _connection = nullptr;
  ContextBar* _context = nullptr;
  QFrame* _left = nullptr;
  QWidget* _center = nullptr;
  QVBoxLayout* _center_layout = nullptr;
  QFrame* _right = nullptr;
  QComboBox* _waiter_combo = nullptr;
  QLineEdit* _order_no_edit = nullptr;
  QListWidget* _categories = nullptr;
  QLineEdit* _product_code = nullptr;
  QLineEdit* _product_search = nullptr;
  QLineEdit* _rate_edit = nullptr;
  QLineEdit* _qty_edit = nullptr;
  QScrollArea* _product_scroll = nullptr;
  ProductCardGrid* _cards = nullptr;
  CartView* _cart_view = nullptr;
  QLineEdit* _table_search = nullptr;
  QScrollArea* _tables_scroll = nullptr;
  TableGrid* _table_grid = nullptr;
  QFrame* _pending_frame = nullptr;
  PendingTable* _pending_table = nullptr;
  TotalsBox* _totals = nullptr;
  QFrame* _net_box = nullptr;
  QLabel* _net_total = nullptr;
  QComboBox* _bank_combo = nullptr;
  QLineEdit* _payment_amount = nullptr;
  QPushButton* _kot_button = nullptr;
  QPushButton* _save_button = nullptr;
  QPushButton* _preprint_button = nullptr;
  QPushButton* _shift_table_button = nullptr;
  QPushButton* _cancel_button = nullptr;
  QPushButton* _paid_button = nullptr;
  QLineEdit* _remarks = nullptr;
  QLabel* _status = nullptr;
  QLabel* _offline_sync_label = nullptr;
  QLabel* _cache_label = nullptr;
  Toast* _toast = nullptr;
  QDialog* _pending_dialog = nullptr;
  PendingTable* _pending_dialog_table = nullptr;
  QTimer* _resize_timer = nullptr;
  QTimer* _live_timer = nullptr;
  QTimer* _probe_timer = nullptr;
  // The reconnection probe, push and catalogue-sync timers and the cache label.
  ConnectionMonitor* _monitor = nullptr;
};

}  // namespace kova::restaurant
