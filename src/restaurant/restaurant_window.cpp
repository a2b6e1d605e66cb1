/*
 * Builds the restaurant screen, fills its pickers and lists, and connects its input. The
 * constructor opens the tenant's store and the job runner first, then lays out the widgets, fills
 * them and connects them last. After that, clicks, typing and shortcuts change _order, _cart or
 * _adjustments, and the refresh calls redraw the screen from those. Some of an order's data sits
 * only in the widgets, so order_context() joins both halves when a whole order is needed. Slow
 * work goes to the task runner, and _latest and _order_on_screen() keep a late answer from landing
 * on a different order.
 */
#include "restaurant/restaurant_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>

#include "api/api_client.h"
#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/cache.h"
#include "core/chosen_customer.h"
#include "core/json_members.h"
#include "core/offline_controller.h"
#include "core/repository.h"
#include "core/serial_lane.h"
#include "core/settings.h"
#include "restaurant/cart_view.h"
#include "restaurant/context_bar.h"
#include "restaurant/pending_table.h"
#include "restaurant/product_card_grid.h"
#include "restaurant/product_search_source.h"
#include "restaurant/restaurant_modes.h"
#include "restaurant/restaurant_replay.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_style.h"
#include "restaurant/settlement_dialog.h"
#include "restaurant/table_grid.h"
#include "restaurant/toast.h"
#include "restaurant/totals_box.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/text.h"
#include "ui/connection_monitor.h"
#include "ui/qt_text.h"
#include "ui/search/customer_picker.h"
#include "ui/search/product_picker.h"
#include "ui/search/search_sources.h"
#include "ui/theme.h"

namespace kova::restaurant {
namespace {

constexpr int PRODUCT_SEARCH_LIMIT = 150;
constexpr int CUSTOMER_SEARCH_LIMIT = 50;

// The dialogs behind every prompt that needs nothing but a parent widget. The two pickers stay
// empty here, because they use the window's own task runner and search sources; the constructor
// adds them.
RestaurantWindow::Prompts default_prompts(QWidget* parent) {
  RestaurantWindow::Prompts p;
  p.choose = [parent](const QString& title, const QString& label,
                      const QStringList& items) -> std::optional<int> {
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, title, label, items, 0, false, &ok);
    if (!ok) return std::nullopt;
    // The dialog hands back the chosen text, not its position, so the index is found by comparing
    // labels. Callers therefore need labels that differ from one another.
    const int index = items.indexOf(chosen);
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
  };
  // No is the default button, so a reflexive Enter declines. Closing the box also counts as No,
  // since only Yes gives true.
  p.confirm = [parent](const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  p.ask_text = [parent](const QString& title, const QString& label) -> std::optional<QString> {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    // Pressing OK on an empty box gives an empty string, while cancelling gives no value, so a
    // caller can tell a blank answer from a withdrawn one.
    return ok ? std::optional<QString>(text) : std::nullopt;
  };
  p.inform = [parent](const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
  };
  p.confirm_payment = [parent](const Json& totals, const Json& payment) {
    SettlementDialog dialog(totals, payment, parent);
    // The dialog's choice passes through as its plain number, so its enumerators have to stay in
    // line with the 1 and 2 that Prompts documents. A rejected dialog is 0, whatever was selected
    // in it.
    return dialog.exec() == QDialog::Accepted ? static_cast<int>(dialog.choice()) : 0;
  };
  return p;
}

// The restaurant store of the signed-in tenant, in the folder of the catalogue file (the
// configuration folder when there is none).
std::shared_ptr<RestaurantStore> open_restaurant_store(Cache* cache) {
  // The path goes through u8path and u8string so that a folder name with non-ASCII letters stays
  // UTF-8 on Windows as well.
  const std::string folder =
      cache ? std::filesystem::u8path(cache->path()).parent_path().u8string() : config_dir();
  // _warn_about_other_tenants names the signed-in tenant with the same key and the same "default"
  // fallback. Keep the two alike, or this till's own work could be taken for another sign-in's.
  const std::string tenant = cache ? cache->get_meta("tenant", "default") : "default";
  auto store = std::make_shared<RestaurantStore>(folder);
  // The store is returned whether or not it opened. Callers have to ask is_open(), or go through
  // _store(), which gives null for a closed one.
  store->open(tenant);
  return store;
}

}  // namespace

// The order of the steps matters. The runner exists before the prompts and jobs that use it,
// _build() makes the widgets that the later steps touch, and _wire() comes after the first fill so
// that filling the boxes runs none of its handlers. The session is copied, but the repository is
// held by reference and the controller by pointer, so both have to outlive the window.
RestaurantWindow::RestaurantWindow(Repository& repository, const Json& session,
                                   OfflineController* controller, QWidget* parent)
    : QMainWindow(parent), _repository(repository), _session(session), _controller(controller) {
  _api = std::make_shared<RestaurantApi>(repository.client());
  _rstore = open_restaurant_store(repository.cache());
  // Done before the event loop can fire the probe timer, so interrupted jobs are dealt with before
  // retry_kept_prints() first looks for tickets to send.
  if (_rstore->is_open()) _rstore->recover_interrupted_print_jobs();
  _lane = std::make_unique<SerialLane>();
  _tasks = std::make_unique<TaskRunner>();
  _prompts = default_prompts(this);
  // A new picker is built for each question and runs modally, so timers and server answers keep
  // arriving while it is open. The chosen row is copied out before the picker is destroyed.
  _prompts.pick_product = [this](const QString& search) -> std::optional<Json> {
    ProductPicker picker(
        *_tasks,
        product_search_source(*_api, _repository.cache(), _controller, PRODUCT_SEARCH_LIMIT),
        PickerScreen::restaurant, {}, this, search);
    if (picker.exec() != QDialog::Accepted) return std::nullopt;
    return picker.selected;
  };
  _prompts.pick_customer = [this](const QString& search) -> std::optional<Json> {
    CustomerPicker picker(*_tasks, customer_search(_repository, 0, CUSTOMER_SEARCH_LIMIT),
                          PickerScreen::restaurant, this, search);
    if (picker.exec() != QDialog::Accepted) return std::nullopt;
    return picker.selected;
  };
  _tax_rates.cash = _num(repository.setting("hotel_tax_cash_percent", 0));
  _tax_rates.digital = _num(repository.setting("hotel_tax_digital_percent", 0));
  _service_setting = _num(repository.setting("service_charges", 0));

  setWindowTitle(QString::fromUtf8("KOVA \u2014 Restaurant POS"));
  _resize_timer = new QTimer(this);
  // Single shot: starting it again before it fires puts the layout off, so a burst of resizes ends
  // in one refresh_responsive() 120 ms after the last restart.
  _resize_timer->setSingleShot(true);
  _resize_timer->setInterval(RESIZE_DEBOUNCE_MS);
  connect(_resize_timer, &QTimer::timeout, this, &RestaurantWindow::refresh_responsive);

  _metrics = _measure();
  _build();

  // The timers fire only from an event loop, so their slots cannot run on a half-built window as
  // long as no step of this constructor opens a modal dialog. Anything that has to ask or tell the
  // operator from here must be posted, as _warn_about_other_tenants does.
  _live_timer = new QTimer(this);
  connect(_live_timer, &QTimer::timeout, this, &RestaurantWindow::refresh_live_restaurant_state);
  _live_timer->start(LIVE_RESTAURANT_REFRESH_MS);
  _probe_timer = new QTimer(this);
  connect(_probe_timer, &QTimer::timeout, this, &RestaurantWindow::_probe_connection_if_needed);
  // The same 4-second tick drives both slots, and Qt calls them in the order they were connected:
  // first the connection probe, then the kept tickets.
  connect(_probe_timer, &QTimer::timeout, this, &RestaurantWindow::retry_kept_prints);
  _probe_timer->start(CONNECTION_PROBE_MS);
  QTimer::singleShot(300, this, &RestaurantWindow::refresh_live_restaurant_state);

  _root->setStyleSheet(restaurant_stylesheet(_metrics.scale));
  _apply_metrics();
  _have_metrics = true;

  _load_bootstrap_data();
  _wire();
  _apply_fresh_order_defaults();
  _refresh_connection();
  _start_monitor();
  // The first loads are staggered: the focus request runs as soon as the event loop does, the
  // product cards start after 150 ms and the live refresh after 300 ms, which leaves the window
  // time to appear in between.
  QTimer::singleShot(150, this, &RestaurantWindow::load_product_cards);
  _copy_tables_from_catalogue();
  _warn_about_other_tenants();
  QTimer::singleShot(0, this, &RestaurantWindow::focus_default_product_entry);
}

// Never waits: jobs still out hold their own share of the client and the sync engine, and
// their answers are dropped with the runner. Start-up waits for such orphans before it
// closes the client and the cache they use.
RestaurantWindow::~RestaurantWindow() = default;

// The pointer is borrowed from _rstore and must not be kept beyond the window. A job that may
// outlive the window takes a copy of the shared pointer instead, as _copy_tables_from_catalogue
// does.
RestaurantStore* RestaurantWindow::_store() const {
  return _rstore && _rstore->is_open() ? _rstore.get() : nullptr;
}

void RestaurantWindow::_copy_tables_from_catalogue() {
  Cache* cache = _repository.cache();
  if (!cache || !_rstore) return;
  // The worker's function captures this share and the cache pointer but not the window, so it can
  // finish after the window is gone. Only the answer touches the window, and that is dropped with
  // the runner.
  std::shared_ptr<RestaurantStore> store = _rstore;
  // The catalogue's lock may be held by a sync: read it on a worker, never here.
  _tasks->submit(
      this, [cache, store] { return store->replace_restaurant_tables(cache->restaurant_tables()); },
      [this](int) { reload_tables_from_store(); });
}

void RestaurantWindow::_warn_about_other_tenants() {
  if (!_rstore) return;
  if (!_rstore->is_open()) {
    set_status(to_qt("Restaurant store unavailable: " + _rstore->last_error()));
    return;
  }
  Cache* cache = _repository.cache();
  const std::string folder = std::filesystem::u8path(_rstore->path()).parent_path().u8string();
  // The search covers the folder of this tenant's own store file, and the signed-in tenant is
  // passed along so that its own unsent work is not reported as somebody else's.
  const auto others = RestaurantStore::other_tenants_with_unsynced(
      folder, cache ? cache->get_meta("tenant", "default") : "default");
  if (others.empty()) return;
  // Kept, never sent under this sign-in: it goes when its own sign-in is back.
  const QString text =
      QString(
          "This till holds restaurant work of %1 other sign-in(s) that has not reached the "
          "server. It is kept and will be sent when that sign-in is used again.")
          .arg(others.size());
  set_status(text);
  if (_prompts.inform)
    QTimer::singleShot(0, this, [this, text] { _prompts.inform("Unsent restaurant work", text); });
}

// Both halves are needed: a server answer may already have landed while the store write it caused
// still waits on the lane.
bool RestaurantWindow::busy() const { return _tasks->live_count() > 0 || !_lane->idle(); }

QString RestaurantWindow::status_text() const { return _status->text(); }

void RestaurantWindow::set_status(const QString& text) { _status->setText(text); }

void RestaurantWindow::show_toast(const QString& message, const QString& type, int timeout_ms) {
  // The status line keeps the text after the toast has gone, but only when the toast accepted the
  // message; a refused one leaves the status as it was.
  if (_toast->show_message(message, type, timeout_ms)) set_status(message.trimmed());
}

// Remarks, waiter and customer fields are current only in their widgets, so the copies in _order
// may be out of date. Read a whole order through this method rather than from _order.
OrderContext RestaurantWindow::order_context() const {
  OrderContext o = _order;
  o.remarks = to_std(_remarks->text());
  // Without a chosen waiter the id is 0 while the name is still the placeholder entry's text, so
  // test the id, not the name, to see whether somebody was picked.
  o.waiter_id = _waiter_combo->currentData().toLongLong();
  o.waiter_name = to_std(_waiter_combo->currentText());
  o.customer_name = to_std(_context->name()->text());
  o.customer_phone = to_std(_context->phone()->text());
  o.customer_address = to_std(_context->address()->text());
  return o;
}

void RestaurantWindow::_load_bootstrap_data() {
  _waiter_combo->clear();
  _waiter_combo->addItem("Select table man", 0);
  Json riders = Json::array();
  for (const Booker& b : _repository.order_bookers()) {
    const std::string& name = b.name;
    const std::int64_t id = b.id;
    _waiter_combo->addItem(to_qt(name), static_cast<qlonglong>(id));
    // A booker without a positive id or a name still appears in the waiter box but is not offered
    // as a rider.
    if (id > 0 && !name.empty()) riders.push_back({{"id", id}, {"name", name}});
  }
  // With a placeholder set the box would otherwise stay on no entry at all.
  _waiter_combo->setCurrentIndex(0);
  _bank_combo->clear();
  Json apps = Json::array();
  // The bank accounts further down stand in only when this setting itself is empty. A list with
  // entries that are all skipped, such as a single one with id 0, leaves no food apps to choose
  // from.
  const Json listed_apps = _repository.setting("food_apps", Json::array());
  // A setting that is not an array is read as an empty list. The conditional yields a temporary,
  // which the range loop keeps alive until it ends.
  for (const Json& a : listed_apps.is_array() ? listed_apps : Json::array()) {
    const std::int64_t id = first_int(a, {"id", "t_id"});
    const std::string name = first_text(a, {"name", "title"});
    if (id > 0 && !name.empty()) apps.push_back({{"id", id}, {"name", name}});
  }
  const std::int64_t cash_bank = _repository.cash_bank_id();
  for (const Account& b : _repository.banks()) {
    const std::string name = b.name.empty() ? "Bank" : b.name;
    const std::int64_t id = b.id;
    _bank_combo->addItem(to_qt(name), static_cast<qlonglong>(id));
    // Without a list of food apps of its own, the tenant's non-cash accounts (where the
    // apps pay in) stand for them.
    if (listed_apps.empty() && id > 0 && id != cash_bank)
      apps.push_back({{"id", id}, {"name", name}});
  }
  if (cash_bank > 0) {
    // findData gives -1 when the cash account is not among the listed banks. The selection is then
    // left alone, because setting -1 would blank the box.
    const int index = _bank_combo->findData(static_cast<qlonglong>(cash_bank));
    if (index >= 0) _bank_combo->setCurrentIndex(index);
  }
  _context->set_choices(riders, apps);
  _load_categories(false);  // the cards load a moment after the window is built
  reload_tables_from_store();
  _refresh_offline_sync_status();
}

void RestaurantWindow::_load_categories(bool load_cards) {
  // A catalogue sync refills the list: the category the waiter is on stays chosen while
  // the catalogue still has it.
  const std::int64_t chosen = _category_id;
  int chosen_row = 0;
  // Clearing the list and setting its row would each emit currentRowChanged, and _category_changed
  // would then reset _category_id and load cards in the middle of the refill.
  _categories->blockSignals(true);
  _categories->clear();
  auto* all = new QListWidgetItem("All");
  all->setData(Qt::UserRole, 0);
  _categories->addItem(all);
  Cache* cache = _repository.cache();
  if (cache && cache->is_open()) {
    for (const Json& row : cache->categories()) {
      const std::string name = first_text(row, {"cat_name", "name"});
      if (name.empty()) continue;
      auto* item = new QListWidgetItem(to_qt(name));
      item->setData(Qt::UserRole, static_cast<qlonglong>(first_int(row, {"t_id", "id"})));
      item->setToolTip(to_qt(name));
      _categories->addItem(item);
      // Row 0 is "All", so the newest item's row is the count less one. With All, id 5 and id 7 in
      // the list and 7 chosen, the count is 3 when 7 is added and chosen_row becomes 2. The test
      // against 0 keeps a row without an id from matching "All".
      if (chosen != 0 && item->data(Qt::UserRole).toLongLong() == chosen)
        chosen_row = _categories->count() - 1;
    }
  }
  _categories->setCurrentRow(chosen_row);
  _categories->blockSignals(false);
  // A chosen category that has left the catalogue falls back to "All", so the id always agrees
  // with the highlighted row.
  _category_id = chosen_row > 0 ? chosen : 0;
  if (load_cards) load_product_cards();
}

void RestaurantWindow::_category_changed(int row) {
  // Row 0 is "All", and Qt reports -1 when no row is current. Both give category 0, which means no
  // filter.
  QListWidgetItem* item = row > 0 ? _categories->item(row) : nullptr;
  _category_id = item ? item->data(Qt::UserRole).toLongLong() : 0;
  load_product_cards();
}

// Must run once only: a second call would connect everything again, and one click would then act
// twice.
void RestaurantWindow::_wire() {
  for (QPushButton* b : _mode_buttons)
    connect(b, &QPushButton::clicked, this,
            [this, b] { set_mode(b->property("modeKey").toString().toStdString()); });
  connect(_save_button, &QPushButton::clicked, this, &RestaurantWindow::save_open_order);
  connect(_kot_button, &QPushButton::clicked, this, &RestaurantWindow::run_kot_order);
  connect(_preprint_button, &QPushButton::clicked, this, &RestaurantWindow::run_preprint_order);
  connect(_paid_button, &QPushButton::clicked, this, &RestaurantWindow::run_paid_order);
  connect(_cash_up_button, &QPushButton::clicked, this, &RestaurantWindow::open_cash_up);
  connect(_sign_out_button, &QPushButton::clicked, this, &RestaurantWindow::sign_out);
  connect(_shift_table_button, &QPushButton::clicked, this,
          &RestaurantWindow::shift_current_order_table);
  connect(_cancel_button, &QPushButton::clicked, this, &RestaurantWindow::cancel_current_order);
  connect(_offline_bills_button, &QPushButton::clicked, this,
          &RestaurantWindow::show_offline_bills_dialog);

  connect(_totals, &TotalsBox::adjustment_edited, this, &RestaurantWindow::_adjustment_edited);
  // The boxes are read into _adjustments before the totals are redrawn; the other way round, the
  // redraw would still work with the old values.
  connect(_totals, &TotalsBox::charges_edited, this, [this] {
    _totals->read_boxes(_adjustments);
    refresh_totals();
  });
  connect(_totals, &TotalsBox::tax_percent_edited, this, [this] {
    _totals->read_boxes(_adjustments);
    if (tax_percent_typed(_adjustments)) refresh_totals();
  });
  // The new mode has to be read first, since sync_tax_mode works on the adjustments just read. Its
  // result decides whether the percent box may be edited, and the totals are counted last.
  connect(_totals, &TotalsBox::tax_mode_changed, this, [this] {
    _totals->read_boxes(_adjustments);
    _totals->set_tax_editable(sync_tax_mode(_adjustments, _tax_rates));
    refresh_totals();
  });

  connect(_context, &ContextBar::name_typed, this, &RestaurantWindow::_customer_name_edited);
  connect(_context, &ContextBar::name_entered, this, [this] {
    if (_order.mode == "credit")
      _open_customer_picker(_context->name()->text().trimmed());
    else
      _context->phone()->setFocus();
  });
  connect(_context, &ContextBar::address_entered, this,
          &RestaurantWindow::focus_default_product_entry);
  connect(_context, &ContextBar::choice_changed, this, [this] { _context_picker_changed(0); });
  // textEdited reports typing only, not setText, so code that clears or fills this box has to set
  // food_app_order_no itself, as clear_order_context does.
  connect(_context->app_order_no(), &QLineEdit::textEdited, this,
          [this](const QString& t) { _order.food_app_order_no = to_std(t.trimmed()); });

  connect(_categories, &QListWidget::currentRowChanged, this, &RestaurantWindow::_category_changed);
  connect(_cards, &ProductCardGrid::product_clicked, this, [this](int i) {
    const auto& list = _cards->products();
    // The index is checked against the list the grid holds now, and one outside it is ignored.
    if (i < 0 || i >= static_cast<int>(list.size())) return;
    const Json& p = list[static_cast<std::size_t>(i)];
    add_product_to_cart(p, 1, product_rate(p), false);
  });
  connect(_product_search, &QLineEdit::textEdited, this, &RestaurantWindow::_product_name_edited);
  connect(_product_search, &QLineEdit::returnPressed, this,
          [this] { open_product_search(_product_search->text()); });
  connect(_product_code, &QLineEdit::returnPressed, this, &RestaurantWindow::search_product_code);
  // Keyboard entry runs from rate to quantity to cart: Enter here moves on with the old quantity
  // selected for overtyping, and Enter there adds the product.
  connect(_rate_edit, &QLineEdit::returnPressed, this, [this] {
    _qty_edit->setFocus();
    _qty_edit->selectAll();
  });
  connect(_qty_edit, &QLineEdit::returnPressed, this, &RestaurantWindow::add_quick_product);
  connect(_order_no_edit, &QLineEdit::returnPressed, this, [this] {
    const long long no = _int(Json(to_std(_order_no_edit->text().trimmed())), 0);
    if (no > 0)
      load_restaurant_order(no);
    else
      set_status("Enter an order number to load.");
  });

  // The view's row number is used directly as the cart's line index, so the two must stay in the
  // same order. That is why each change to the cart here is followed by a redraw.
  connect(_cart_view, &CartView::plus_clicked, this, [this](int row) {
    _cart.plus(static_cast<std::size_t>(row));
    refresh_cart();
  });
  connect(_cart_view, &CartView::minus_clicked, this, [this](int row) {
    _cart.minus(static_cast<std::size_t>(row));
    refresh_cart();
  });
  connect(_cart_view, &CartView::remove_clicked, this, [this](int row) {
    _cart.remove(static_cast<std::size_t>(row));
    refresh_cart();
    set_status("Item removed");
    focus_default_product_entry();
  });
  connect(_cart_view, &CartView::qty_edited, this, [this](int row, const QString& text) {
    double qty = 0;
    const bool ok = parse_decimal(to_std(text.trimmed()), qty);
    // A refused value puts the old quantity back (by redrawing the line).
    if (!ok || !_cart.set_qty(static_cast<std::size_t>(row), qty)) {
      QTimer::singleShot(0, this, &RestaurantWindow::refresh_cart);
      return;
    }
    // The redraw is posted in both cases because the signal comes from the line about to be
    // redrawn, and replacing that line inside its own handler could destroy the sender.
    QTimer::singleShot(0, this, &RestaurantWindow::refresh_cart);
  });

  connect(_table_search, &QLineEdit::textChanged, this, &RestaurantWindow::render_tables);
  connect(_table_grid, &TableGrid::table_clicked, this, &RestaurantWindow::table_clicked);
  connect(_pending_table, &PendingTable::entry_opened, this, &RestaurantWindow::open_pending_entry);

  // The shortcuts are children of the window and work wherever the focus is inside it, but not
  // while a modal dialog is open over it.
  auto key = [this](const QKeySequence& seq, auto fn) {
    auto* s = new QShortcut(seq, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, fn);
  };
  key(QKeySequence("F2"), [this] { open_product_search(QString()); });
  key(QKeySequence("F3"), [this] {
    _product_code->setFocus();
    _product_code->selectAll();
  });
  key(QKeySequence("F4"), [this] {
    _table_search->setFocus();
    _table_search->selectAll();
  });
  key(QKeySequence("F8"), [this] {
    _order_no_edit->setFocus();
    _order_no_edit->selectAll();
  });
  key(QKeySequence("Alt+O"), [this] { show_pending_orders_dialog(); });
  key(QKeySequence("F10"), [this] { open_cash_up(); });
  key(QKeySequence("Ctrl+Shift+Q"), [this] { sign_out(); });
  key(QKeySequence("Alt+L"), [this] { _offline_bills_button->click(); });
  key(QKeySequence("Alt+X"), [this] {
    if (_order.mode == "dining") return;
    if (_order.mode == "credit") {
      _open_customer_picker(_context->name()->text().trimmed());
      return;
    }
    _context->name()->setFocus();
    _context->name()->selectAll();
  });
  // These keys click the button instead of calling its method, since click() does nothing on a
  // disabled button. Disabling the button thus blocks the shortcut too.
  key(QKeySequence("Ctrl+K"), [this] { _kot_button->click(); });
  key(QKeySequence("Ctrl+S"), [this] { _save_button->click(); });
  key(QKeySequence("Ctrl+P"), [this] { _preprint_button->click(); });
  // Ctrl with either Enter key: the main one would otherwise reach the product box.
  key(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { _paid_button->click(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { _paid_button->click(); });
}

// ---- modes and context

void RestaurantWindow::set_mode(const std::string& key) {
  const ModeInfo* m = mode_info(key);
  if (!m) return;
  // Only a real change of mode drops the order. Choosing the current mode again keeps the cart and
  // context and just sets the screen up anew.
  if (key != _order.mode) {
    _latest.begin("opening");  // a table or order still loading belongs to the old mode
    clear_order_context(true, true);
  }
  _order.mode = key;
  for (QPushButton* b : _mode_buttons)
    b->setChecked(b->property("modeKey").toString().toStdString() == key);
  set_status(QString("%1 mode").arg(m->button_text));
  if (key == "dining") {
    _context->hide();
    _apply_mode_side_panel();
    _update_mode_adjustment_visibility();
    QTimer::singleShot(0, this, &RestaurantWindow::focus_default_product_entry);
    return;
  }
  _context->show();
  _context->show_mode(key);
  // The choice is taken from _order, so setting the same mode again keeps the rider or food app
  // already chosen.
  _context->select_choice(key == "delivery" ? _order.delivery_person_t_id : _order.food_app_id);
  _apply_mode_side_panel();
  _update_mode_adjustment_visibility();
  QTimer::singleShot(0, this, [this] { _context->name()->setFocus(); });
}

// The flags spare only the table and the customer fields typed in the context bar. The rider, food
// app and credit customer ids are cleared in any case, and the chosen waiter stays, unlike in
// reset_after_open_action.
void RestaurantWindow::clear_order_context(bool table, bool customer) {
  _order.order_no = 0;
  // The reference has to go together with the number: _order_on_screen() looks at it first, so one
  // left behind would make the next order pass for the old one.
  _order.local_ref.clear();
  _order_no_edit->clear();
  _cart.clear();
  _quick_product.reset();
  _latest.begin("code");  // a code look-up still out was for the order left
  if (table) {
    _order.table_id = 0;
    _order.table_name.clear();
  }
  if (customer) _context->clear_fields();
  _remarks->clear();
  _order.delivery_person_t_id = 0;
  _order.delivery_person_name.clear();
  _order.food_app_id = 0;
  _order.food_app_name.clear();
  _order.food_app_order_no.clear();
  _order.credit_customer_id = 0;
  _context->select_choice(0);
  _apply_fresh_order_defaults();
  _payment_amount->setText("0");
  _product_code->clear();
  _product_search->blockSignals(true);
  _product_search->clear();
  _product_search->blockSignals(false);
  _rate_edit->clear();
  _qty_edit->setText("1");
  refresh_cart();
}

// The full reset after an order action: the waiter is unset as well, and the screen goes to the
// given mode. A key that is not a mode keeps the current one.
void RestaurantWindow::reset_after_open_action(const std::string& mode) {
  _order.order_no = 0;
  _order.local_ref.clear();
  _order_no_edit->clear();
  _order.table_id = 0;
  _order.table_name.clear();
  _cart.clear();
  _quick_product.reset();
  _latest.begin("code");
  _context->clear_fields();
  _remarks->clear();
  // Assigned before set_mode() is called below, which then sees no change of mode and does not
  // clear the order context a second time.
  if (is_mode(mode)) _order.mode = mode;
  _apply_fresh_order_defaults();
  _payment_amount->setText("0");
  _order.delivery_person_t_id = 0;
  _order.delivery_person_name.clear();
  _order.food_app_id = 0;
  _order.food_app_name.clear();
  _order.food_app_order_no.clear();
  _order.credit_customer_id = 0;
  _waiter_combo->setCurrentIndex(0);
  _product_code->clear();
  _product_search->blockSignals(true);
  _product_search->clear();
  _product_search->blockSignals(false);
  _rate_edit->clear();
  _qty_edit->setText("1");
  refresh_cart();
  if (is_mode(mode)) set_mode(mode);
  _apply_mode_side_panel();
  focus_default_product_entry();
}

void RestaurantWindow::_context_picker_changed(int) {
  const std::int64_t id = _context->choice_id();
  const std::string name = _context->choice_name();
  if (_order.mode == "delivery") {
    _order.delivery_person_t_id = id;
    _order.delivery_person_name = name;
  } else if (_order.mode == "foodapp") {
    _order.food_app_id = id;
    _order.food_app_name = name;
  }
}

void RestaurantWindow::_customer_name_edited(const QString& text) {
  if (_order.mode != "credit") return;
  const QString typed = text.trimmed();
  // In credit mode a customer counts only when picked from the list, so typing drops the earlier
  // choice and becomes the picker's search text. If the picker is then cancelled, the id stays 0.
  _order.credit_customer_id = 0;
  _context->set_name_quietly(QString());
  // Posted so that the box finishes handling the key press before the modal picker opens.
  QTimer::singleShot(0, this, [this, typed] { _open_customer_picker(typed); });
}

// Gives keys such as "dining|table 4" or "delivery|#118". The mode is part of the key, so a switch
// of mode counts as another order even when neither has a number yet.
std::string RestaurantWindow::_order_on_screen() const {
  std::string key = _order.mode + "|";
  // The reference comes before the number so that an order which has one keeps the same key when
  // the server later gives it a number.
  if (!_order.local_ref.empty()) return key + _order.local_ref;
  if (_order.order_no > 0) return key + "#" + std::to_string(_order.order_no);
  return key + "table " + std::to_string(_order.table_id);
}

void RestaurantWindow::_open_customer_picker(const QString& text) {
  // Checked again because the call may have been posted, and the mode can change before it runs.
  if (_order.mode != "credit") {
    _context->name()->setFocus();
    return;
  }
  // The picker waits for the waiter while answers keep landing: an order opened meanwhile
  // is not given the customer picked for the one before.
  const std::string asked_for = _order_on_screen();
  std::optional<Json> chosen;
  if (_prompts.pick_customer) chosen = _prompts.pick_customer(text);
  // Compared only when a customer was picked: a cancelled picker changes nothing in the order,
  // whichever one is on screen now.
  if (chosen && _order_on_screen() != asked_for) {
    set_status("Another order opened while the customer was picked; pick again for this one.");
    return;
  }
  if (chosen) {
    apply_customer(*chosen);
    return;
  }
  _context->name()->setFocus();
  _context->name()->selectAll();
}

void RestaurantWindow::apply_customer(const Json& customer) {
  // A row that cannot be read as a customer leaves the order and its fields untouched.
  const std::optional<ChosenCustomer> chosen = read_chosen_customer(customer);
  if (!chosen) {
    set_status("Invalid customer selected.");
    return;
  }
  _order.credit_customer_id = chosen->id;
  // The quiet setter matters here: a name_typed signal would reach _customer_name_edited, which
  // clears the id set just above and opens the picker again.
  _context->set_name_quietly(to_qt(chosen->name));
  _context->phone()->setText(to_qt(chosen->phone));
  _context->address()->setText(to_qt(chosen->address));
  set_status(to_qt("Credit customer selected: " + chosen->name));
  focus_default_product_entry();
}

void RestaurantWindow::focus_default_product_entry() {
  // Tills with the barcode flag start in the code box, the others in the name search. The text is
  // selected so that the next scan or key press replaces it.
  QLineEdit* target = _repository.flag("barcode", false) ? _product_code : _product_search;
  target->setFocus();
  target->selectAll();
}

}  // namespace kova::restaurant
