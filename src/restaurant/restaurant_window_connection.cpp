// The restaurant screen's connection state, catalogue sync and responsive scaling.
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "api/api_client.h"
#include "api/errors.h"
#include "core/cache.h"
#include "core/offline_controller.h"
#include "core/repository.h"
#include "core/sync_engine.h"
#include "restaurant/cart_view.h"
#include "restaurant/context_bar.h"
#include "restaurant/product_card_grid.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_style.h"
#include "restaurant/restaurant_window.h"
#include "restaurant/toast.h"
#include "restaurant/totals_box.h"
#include "rules/number_format.h"
#include "ui/connection_monitor.h"
#include "ui/qt_text.h"
#include "ui/theme.h"

namespace kova::restaurant {
// ---- connection and catalogue

bool RestaurantWindow::offline() const { return _controller && _controller->offline(); }

// Takes in the result of a server contact and brings the pill, the counters and the repository in
// line with it. With a controller, the state is read back from it instead of being taken from
// `reachable`, so the controller has the last word on when the till counts as offline.
void RestaurantWindow::set_connection(bool reachable) {
  // Read before the state changes, so that the recovery work below runs on the step from offline
  // to online and not after each successful answer.
  const bool was_offline = offline();
  if (_controller) {
    _controller->note_reachable(reachable);
    _repository.set_offline(_controller->offline());
  } else {
    _repository.set_offline(!reachable);
  }
  _refresh_connection();
  const bool now_offline = _controller ? _controller->offline() : _repository.offline();
  if (was_offline && !now_offline) {
    set_status(QString::fromUtf8("Online restored \u2014 syncing offline bills..."));
    _refresh_offline_sync_status();
    // Posted rather than called, because callers such as the product load report the connection
    // first and still have their own answer to show.
    QTimer::singleShot(0, this, &RestaurantWindow::push_offline_actions);
    if (_order.mode == "dining")
      reload_tables_from_store();
    else
      QTimer::singleShot(0, this, &RestaurantWindow::load_pending_orders);
  }
}

void RestaurantWindow::_refresh_connection() {
  const bool known_offline = _controller ? _controller->offline() : _repository.offline();
  theme::set_pill(_connection, known_offline ? "Offline" : "Online",
                  known_offline ? "danger" : "success");
  _refresh_offline_sync_status();
}

// Counts as 0 when there is no store. The button carries a number only above 0: 3 waiting gives
// "Offline Pending (3)".
void RestaurantWindow::_refresh_offline_sync_status() {
  RestaurantStore* store = _store();
  const std::int64_t count = store ? store->restaurant_sync_count() : 0;
  _offline_sync_label->setText(QString("Offline Sync: %1 (Alt+L)").arg(count));
  _offline_bills_button->setText(count > 0 ? QString("Offline Pending (%1)").arg(count)
                                           : "Offline Pending");
}

void RestaurantWindow::_start_monitor() {
  ConnectionMonitor::Timings timings;
  timings.push_every_ms = RESTAURANT_PUSH_MS;
  timings.sync_every_ms = SYNC_EVERY_MS;
  timings.first_sync_full = false;
  ConnectionMonitor::CacheTexts texts;
  texts.second_count = "categories";
  texts.syncing = "Syncing catalogue...";
  // The window is the Qt parent and so deletes the monitor. The hooks are filled in before
  // start(), so none is missing when the monitor begins its work.
  _monitor = new ConnectionMonitor(_repository, *_tasks, timings, texts, _cache_label, this);
  auto& hooks = _monitor->hooks;
  hooks.wants_probe = [this] {
    return _controller ? _controller->offline() : _repository.offline();
  };
  hooks.probed = [this](bool reachable) { set_connection(reachable); };
  hooks.push = [this] { push_offline_actions(); };
  // The floor plan comes with the catalogue; the restaurant store keeps its own copy (with
  // this till's marks) so the screen never reads the catalogue file.
  hooks.after_sync = [store = _rstore, cache = _repository.cache()] {
    // Works on the captured store and cache and does not touch the window, and the shared pointer
    // keeps the store alive for the copy.
    if (store && cache) store->replace_restaurant_tables(cache->restaurant_tables());
  };
  hooks.synced = [this](const SyncResult& result) {
    if (result.ok()) set_status(to_qt(SyncEngine::summary(result)));
    _load_categories();
    reload_tables_from_store();
    // Said again because loading the categories can also load product cards, which write their own
    // text to the status line.
    if (result.ok()) set_status(to_qt(SyncEngine::summary(result)));
  };
  hooks.sync_failed = [this](const std::string& error) {
    set_status(to_qt("Catalogue sync failed: " + error));
  };
  _monitor->start(true);
}

// The steady probe timer asks every few seconds; the monitor pings when the till is offline
// and no ping is on its way.
void RestaurantWindow::_probe_connection_if_needed() {
  // Does nothing until _start_monitor has created the monitor.
  if (_monitor) _monitor->probe_now();
}

void RestaurantWindow::sync_catalogue() { _monitor->sync_catalogue(false); }

// ---- scaling

UiMetrics RestaurantWindow::_measure() const {
  // The reference size is the fallback when there is neither an override nor a usable screen.
  int w = REF_WIDTH, h = REF_HEIGHT;
  QScreen* screen = windowHandle() && windowHandle()->screen() ? windowHandle()->screen()
                                                               : QGuiApplication::primaryScreen();
  if (_screen_override.isValid()) {
    w = _screen_override.width();
    h = _screen_override.height() - 32;
  } else if (screen) {
    const QRect area = screen->availableGeometry();
    if (area.width() > 0 && area.height() > 32) {
      w = area.width();
      h = area.height() - 32;
    }
  }
  // A visible window smaller than the screen sets the limit instead: an available area of 1920 by
  // 1080 gives 1920 by 1048, and a 1280 by 720 window brings that down to 1280 by 720. A window
  // below 640 by 400 is not taken into account.
  if (isVisible() && width() >= 640 && height() >= 400) {
    w = std::min(w, width());
    h = std::min(h, height());
  }
  return compute_metrics(w, h);
}

void RestaurantWindow::_apply_metrics() {
  const UiMetrics& m = _metrics;
  _left->setFixedWidth(m.left);
  _right->setFixedWidth(m.right);
  // Spare height is shared 5 to 4 between the product cards and the cart.
  _center_layout->setStretchFactor(_product_scroll, 5);
  _center_layout->setStretchFactor(_cart_view, 4);
  // Only the limits are scaled, as v is already a share of the measured centre width. With px
  // leaving values unchanged, a centre of 300 gives the code box 66, raised to 88, and one of 700
  // gives 154, cut to 140.
  auto clamp_w = [&m](double v, int lo, int hi) {
    return std::max(m.px(lo), std::min(m.px(hi), static_cast<int>(v)));
  };
  _product_code->setMaximumWidth(clamp_w(m.centre * 0.22, 88, 140));
  _rate_edit->setMaximumWidth(clamp_w(m.centre * 0.17, 70, 105));
  _qty_edit->setMaximumWidth(clamp_w(m.centre * 0.1, 44, 60));
  _context->phone()->setMaximumWidth(m.px(180));
  _context->label()->setMinimumWidth(m.px(80));
  for (QPushButton* b : _mode_buttons) b->setMinimumHeight(m.px(32));
  _offline_bills_button->setMinimumHeight(m.px(32));
  for (QWidget* w : std::initializer_list<QWidget*>{_bank_combo, _payment_amount, _remarks})
    w->setFixedHeight(m.px(30));
  _totals->apply_metrics(m);
  for (QPushButton* b :
       {_kot_button, _save_button, _preprint_button, _shift_table_button, _cancel_button})
    b->setFixedHeight(m.px(30));
  _paid_button->setFixedHeight(m.px(38));
  _net_box->setFixedHeight(m.px(42));
  _tables_scroll->setMinimumHeight(m.px(104));
  _pending_frame->setMinimumHeight(m.px(104));
  _cart_view->apply_metrics(m);
  _right->layout()->setSpacing(m.px(5));
  _root->layout()->setSpacing(m.px(6));
}

// Measures again and redoes only what the new metrics affect, which makes it cheap to call after
// any resize. _metrics must be replaced before the redraws, because show_products and refresh_cart
// read it.
void RestaurantWindow::refresh_responsive() {
  const UiMetrics next = _measure();
  if (_have_metrics && next.same_key(_metrics)) return;
  const UiMetrics old = _metrics;
  // On the first run the old metrics are mere defaults, so an equal scale would not prove that the
  // style sheet was ever set.
  const bool first = !_have_metrics;
  _metrics = next;
  _have_metrics = true;
  if (first || next.scale != old.scale) _root->setStyleSheet(restaurant_stylesheet(next.scale));
  _apply_metrics();
  // Cards and tables are laid out in columns, so a new column count redraws them even at the same
  // scale; the cart depends on the narrow flag instead.
  if (!_cards->products().empty() &&
      (next.scale != old.scale || next.product_columns != old.product_columns))
    show_products(_cards->products());
  if (!_table_rows.empty() && (next.scale != old.scale || next.table_columns != old.table_columns))
    render_tables();
  if (!_cart.empty() && (next.scale != old.scale || next.narrow != old.narrow)) refresh_cart();
}

void RestaurantWindow::override_screen_area(const QSize& size) {
  _screen_override = size;
  refresh_responsive();
}

void RestaurantWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Starting a running QTimer restarts it, so a burst of resize events puts the timeout off until
  // they stop. The toast is moved at once, so it does not lag behind the window.
  _resize_timer->start();
  if (_toast->isVisible()) _toast->place();
}

void RestaurantWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only a shown window passes the visibility test in _measure, so the size is worked out again
  // after showing.
  _resize_timer->start();
}

}  // namespace kova::restaurant
