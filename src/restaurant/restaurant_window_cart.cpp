// The restaurant screen's menu, quick entry, cart and totals.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <cmath>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/cache.h"
#include "core/repository.h"
#include "restaurant/cart_view.h"
#include "restaurant/context_bar.h"
#include "restaurant/product_card_grid.h"
#include "restaurant/restaurant_window.h"
#include "restaurant/totals_box.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

// Fills the product grid, the quick entry row and the totals, asking the server when online and
// the local cache otherwise. Requests run on _tasks and carry a token from _latest, under "cards"
// or "code", so an overtaken answer is dropped instead of overwriting newer content. A product
// that is picked or found by code passes through prepare_quick_product, then add_quick_product and
// add_product_to_cart, and a changed cart ends in refresh_cart. The totals, the payload and the
// mode switch share _cart and _adjustments, so changes to either must be followed by
// refresh_totals.
constexpr int CARD_LIMIT = 150;
constexpr int CODE_LIMIT = 20;

// An array under "cards" wins over one under "results", and a reply with neither gives an empty
// list. With "cards" null and two rows in "results", those two rows are returned.
std::vector<Json> rows_of(const Json& reply) {
  const Json* list = nullptr;
  if (reply.is_object() && reply.contains("cards") && reply["cards"].is_array())
    list = &reply["cards"];
  else if (reply.is_object() && reply.contains("results") && reply["results"].is_array())
    list = &reply["results"];
  std::vector<Json> out;
  if (list)
    for (const Json& r : *list) out.push_back(r);
  return out;
}

}  // namespace

void RestaurantWindow::load_product_cards() {
  // Taken before the offline test, so showing cached cards also overtakes a server request that is
  // still out.
  const long long token = _latest.begin("cards");
  if (offline()) {
    _show_cached_cards(token);
    return;
  }
  set_status("Loading products...");
  // The worker gets its own copies of the pointer and the category, so it never reads the window's
  // members, and the shared pointer keeps the api alive until the call ends.
  std::shared_ptr<RestaurantApi> api = _api;
  const long long category = _category_id;
  _tasks->submit(
      this, [api, category] { return api->search_products("", category, CARD_LIMIT); },
      [this, token](const Json& reply) {
        if (!_latest.accept("cards", token)) return;
        set_connection(true);
        std::vector<Json> products;
        for (const Json& r : rows_of(reply)) products.push_back(normalise_product(r));
        show_products(products);
        set_status(QString("%1 product(s)").arg(products.size()));
      },
      [this, token](std::exception_ptr e) {
        if (!_latest.accept("cards", token)) return;
        // Only an unreachable server falls back to the cache. Other errors leave the grid as it is
        // and show their message.
        if (server_unavailable(e)) {
          set_connection(false);
          _show_cached_cards(token);
          return;
        }
        set_status(to_qt(error_message(e)));
      });
}

void RestaurantWindow::_show_cached_cards(long long) {
  Cache* cache = _repository.cache();
  if (!cache || !cache->is_open()) {
    show_products({});
    set_status("Offline cache unavailable");
    return;
  }
  try {
    // Category 0 means no category is chosen, so the list's current item is ignored and the name
    // stays empty, which also selects the shorter status text below.
    QListWidgetItem* item = _category_id != 0 ? _categories->currentItem() : nullptr;
    const std::string name = item ? to_std(item->text()) : "";
    std::vector<Json> products;
    for (const Json& r : cache->browse_products(_category_id, name, CARD_LIMIT))
      products.push_back(normalise_product(r));
    show_products(products);
    if (_category_id != 0)
      set_status(to_qt("Offline cache \u2014 " + (name.empty() ? std::string("Category") : name) +
                       " \u2014 " + std::to_string(products.size()) + " product(s)"));
    else
      set_status(to_qt("Offline cache \u2014 " + std::to_string(products.size()) + " product(s)"));
  } catch (const std::exception& e) {
    // The grid is emptied so that products of the previous category don't stay on show under an
    // error.
    show_products({});
    set_status(to_qt(std::string("Offline product cache error: ") + e.what()));
  }
}

void RestaurantWindow::show_products(const std::vector<Json>& products) {
  _cards->show_products(products, _metrics.product_columns, _metrics.px(54));
}

void RestaurantWindow::_product_name_edited(const QString& text) {
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return;
  // Signals are blocked so that clearing the box doesn't report another edit. The text was copied
  // first, and the zero timer opens the search only after the current event has been handled.
  _product_search->blockSignals(true);
  _product_search->clear();
  _product_search->blockSignals(false);
  QTimer::singleShot(0, this, [this, typed] { open_product_search(typed); });
}

void RestaurantWindow::open_product_search(const QString& text) {
  const std::string asked_for = _order_on_screen();
  std::optional<Json> chosen;
  if (_prompts.pick_product) chosen = _prompts.pick_product(text);
  // The order on screen can change while the picker is open, so a product picked for one order is
  // not put into the entry row of another.
  if (chosen && _order_on_screen() != asked_for) {
    set_status("Another order opened while the product was picked; pick again for this one.");
    return;
  }
  if (chosen) {
    prepare_quick_product(*chosen);
    return;
  }
  _product_search->setFocus();
  _product_search->selectAll();
}

void RestaurantWindow::prepare_quick_product(const Json& product) {
  const Json p = normalise_product(product);
  // A product without a positive id is ignored, and the entry row keeps what it had.
  if (p["id"].get<long long>() <= 0) return;
  _latest.begin("code");  // a code look-up still out is overtaken by this product
  _quick_product = p;
  _product_search->blockSignals(true);
  _product_search->setText(to_qt(p["name"].get<std::string>()));
  _product_search->blockSignals(false);
  const std::string code = p["code"].get<std::string>();
  // A product without a code shows its id instead, so id 42 appears as "42".
  _product_code->setText(to_qt(code.empty() ? std::to_string(p["id"].get<long long>()) : code));
  _rate_edit->setText(to_qt(format_fixed(product_rate(p), 2)));
  _qty_edit->setText("1");
  _qty_edit->setFocus();
  _qty_edit->selectAll();
}

void RestaurantWindow::add_quick_product() {
  if (!_quick_product) {
    set_status("Select product first");
    _product_search->setFocus();
    return;
  }
  double qty = 0;
  if (!parse_decimal(to_std(_qty_edit->text().trimmed()), qty)) qty = 0;
  // Unreadable text was turned into 0 above, so it fails here together with zero and negative
  // quantities. Written as a negation, the test also refuses NaN.
  if (!(qty > 0)) {
    set_status("Enter valid quantity");
    _qty_edit->setFocus();
    _qty_edit->selectAll();
    return;
  }
  double rate = 0;
  const std::string rate_text = to_std(_rate_edit->text().trimmed());
  // An empty or unreadable rate falls back to the product's own rate, while a typed 0 is kept as 0
  // and a negative rate is raised to 0.
  if (rate_text.empty() || !parse_decimal(rate_text, rate)) rate = product_rate(*_quick_product);
  if (rate < 0) rate = 0;
  const Json product = *_quick_product;
  // Repeats the table check of add_product_to_cart, and the two must change together. For a dining
  // order with table id 0 this is false, the call only asks for a table, and the typed quantity
  // and rate survive for a second try.
  const bool added_before = _order.mode != "dining" || _order.table_id > 0;
  add_product_to_cart(product, qty, rate, true);
  if (!added_before) return;  // the table is asked for first; the entry row stays
  _quick_product.reset();
  _product_code->clear();
  _product_search->blockSignals(true);
  _product_search->clear();
  _product_search->blockSignals(false);
  _rate_edit->clear();
  _qty_edit->setText("1");
  focus_default_product_entry();
}

void RestaurantWindow::add_product_to_cart(const Json& product, double qty, double rate,
                                           bool replace_rate) {
  if (_order.mode == "dining" && _order.table_id <= 0) {
    show_toast("Please select table first.", "danger");
    _table_search->setFocus();
    _table_search->selectAll();
    return;
  }
  if (_cart.add(product, qty, rate, replace_rate)) refresh_cart();
}

void RestaurantWindow::search_product_code() {
  const std::string code = trim(to_std(_product_code->text()));
  if (code.empty()) {
    _product_code->setFocus();
    return;
  }
  set_status("Looking up product...");
  if (offline()) {
    _code_lookup_from_cache(code, false, {});
    return;
  }
  // Only the newest look-up fills the entry row, and only while the order it was typed for
  // is on screen (another order, mode or chosen product drops it).
  const long long token = _latest.begin("code");
  std::shared_ptr<RestaurantApi> api = _api;
  _tasks->submit(
      this, [api, code] { return api->search_products(code, 0, CODE_LIMIT); },
      [this, code, token](const Json& reply) {
        // Set before the token check, because even an overtaken reply shows that the server
        // answered. The failure handler below follows the same order.
        set_connection(true);
        if (!_latest.accept("code", token)) return;
        // The search may return several rows, so only an exact match for the typed code is
        // accepted; a near match counts as not found.
        const auto match = exact_match(rows_of(reply), code);
        if (!match) {
          set_status("Product not found");
          _product_code->setFocus();
          _product_code->selectAll();
          return;
        }
        prepare_quick_product(*match);
        set_status("Product ready");
      },
      [this, code, token](std::exception_ptr e) {
        if (server_unavailable(e)) set_connection(false);
        if (!_latest.accept("code", token)) return;
        if (server_unavailable(e)) {
          _code_lookup_from_cache(code, true, to_qt(error_message(e)));
          return;
        }
        set_status(to_qt(error_message(e)));
        _product_code->setFocus();
        _product_code->selectAll();
      });
}

void RestaurantWindow::_code_lookup_from_cache(const std::string& code, bool after_failure,
                                               const QString& error) {
  Cache* cache = _repository.cache();
  // Shared by the early exit and both task callbacks. It holds copies of the error and the flag
  // because the callbacks run after this method has returned.
  auto show = [this, after_failure, error](const std::optional<Json>& found) {
    if (found) {
      prepare_quick_product(*found);
      set_status(QString::fromUtf8("Offline cache \u2014 product ready"));
      return;
    }
    set_status(after_failure ? error : QString::fromUtf8("Offline \u2014 product not found"));
    _product_code->setFocus();
    _product_code->selectAll();
  };
  if (!cache || !cache->is_open()) {
    show(std::nullopt);
    return;
  }
  // Looked up on a worker: the catalogue may be busy with a sync.
  const long long token = _latest.begin("code");
  _tasks->submit(
      this,
      [cache, code]() -> std::optional<Json> {
        // The direct look-up goes first, and the search by code is tried only when it finds
        // nothing.
        if (auto found = cache->product_by_code(code)) return found;
        return exact_match(cache->search_products(code, "code", CODE_LIMIT), code);
      },
      [this, token, show](const std::optional<Json>& found) {
        if (_latest.accept("code", token)) show(found);
      },
      [this, token, show](std::exception_ptr) {
        // A failed cache read is reported like a missing product, so after a server failure the
        // waiter still sees the server's error.
        if (_latest.accept("code", token)) show(std::nullopt);
      });
}

void RestaurantWindow::refresh_cart() {
  _cart_view->show_cart(_cart, _metrics);
  refresh_totals();
}

void RestaurantWindow::refresh_totals() {
  // The leading :: is needed, since the plain name would find this member function instead of the
  // free one.
  const Totals t = ::kova::restaurant::refresh_totals(_cart, _adjustments, _order.mode == "dining");
  _totals->show_boxes(_adjustments);
  _totals->show_subtotal(t.subtotal);
  _totals->show_tax_amount(round_to(t.tax_amount, 2));
  // The amount the payload sends and settlement asks for, paise included.
  const double net = round_to(t.grand_total, 2);
  // net already has two decimals, so a real fraction is at least 0.01 and 0.005 only absorbs
  // floating-point noise. 250.00 counts as whole, while 250.40 is 0.40 from 250 and is shown with
  // its decimals.
  const bool whole = std::fabs(net - std::round(net)) < 0.005;
  _net_total->setText(to_qt(whole ? format_total(net) : format_grouped(net, 2)));
  // Credit: Received is what the customer pays now, typed by the waiter; it is never
  // filled in with the whole bill.
  if (!_payment_amount->hasFocus() && _order.mode != "credit")
    _payment_amount->setText(to_qt(format_fixed(net, 2)));
}

void RestaurantWindow::_adjustment_edited(const QString& kind, const QString& source) {
  // The boxes are read first, because refresh_totals writes _adjustments back to them and would
  // otherwise replace what was just typed.
  _totals->read_boxes(_adjustments);
  if (kind == "discount")
    _adjustments.discount_source = to_std(source);
  else
    _adjustments.service_source = to_std(source);
  refresh_totals();
}

Json RestaurantWindow::totals_payload() const {
  return ::kova::restaurant::totals_payload(_cart, _adjustments, _order.mode == "dining");
}

// Reads the screen at the moment of the call, so an action that asks questions must build its
// payload before the first one.
Json RestaurantWindow::build_order_payload(const std::string& action) const {
  return ::kova::restaurant::build_order_payload(action, order_context(), _cart, _adjustments);
}

bool RestaurantWindow::validate_open_order() {
  switch (::kova::restaurant::validate_open_order(order_context(), _cart)) {
    case OrderProblem::NONE: return true;
    case OrderProblem::EMPTY_CART:
      show_toast("Please add at least one item.", "danger");
      return false;
    case OrderProblem::NO_TABLE:
      show_toast("Please select table first.", "danger");
      _table_search->setFocus();
      return false;
    case OrderProblem::NO_NAME:
      show_toast("Please enter the customer name for delivery.", "danger");
      _context->name()->setFocus();
      return false;
    case OrderProblem::NO_PHONE:
      show_toast("Please enter the customer phone for delivery.", "danger");
      _context->phone()->setFocus();
      return false;
    case OrderProblem::NO_ADDRESS:
      show_toast("Please enter the delivery address.", "danger");
      _context->address()->setFocus();
      return false;
    case OrderProblem::NO_CREDIT_CUSTOMER:
      set_status("Please select credit customer.");
      _open_customer_picker(_context->name()->text().trimmed());
      return false;
  }
  // The switch has no default, so a value outside the listed problems ends here and blocks the
  // order.
  return false;
}

void RestaurantWindow::_apply_fresh_order_defaults() {
  apply_fresh_defaults(_adjustments, _tax_rates);
  _update_mode_adjustment_visibility();
}

void RestaurantWindow::_update_mode_adjustment_visibility() {
  _totals->show_mode(_order.mode);
  // Must run before the next two lines, which show the tax mode and amounts it may have changed
  // for the new mode.
  apply_mode_adjustments(_adjustments, _order.mode == "dining", _service_setting, _tax_rates);
  _totals->set_tax_editable(_adjustments.tax_mode == "custom");
  _totals->show_boxes(_adjustments);
  refresh_totals();
}

}  // namespace kova::restaurant
