/*
 * Runs a product search dialog driven from its text box. Typing restarts a timer; when it fires,
 * the search goes to the server through the task runner, or to the cache when offline or when the
 * server turns out to be unreachable. Each search takes a new number, and a reply is shown only
 * while its number is still the latest. Shown rows are stored in table order, so picking a table
 * row looks up the product at the same index and closes the dialog with it.
 */
#include "restaurant/product_picker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/cache.h"
#include "core/offline_controller.h"
#include "core/task_runner.h"
#include "restaurant/restaurant_cart.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

// The first of the two keys that holds an array wins, even if that array is empty.
std::vector<Json> reply_rows(const Json& reply) {
  std::vector<Json> out;
  if (!reply.is_object()) return out;
  for (const char* key : {"cards", "results"}) {
    if (reply.contains(key) && reply[key].is_array()) {
      for (const Json& r : reply[key]) out.push_back(r);
      break;
    }
  }
  return out;
}

}  // namespace

ProductPicker::ProductPicker(RestaurantApi& api, TaskRunner& tasks, Cache* cache,
                             OfflineController* controller, const QString& initial_search,
                             QWidget* parent)
    : QDialog(parent), _api(api), _tasks(tasks), _cache(cache), _controller(controller) {
  setWindowTitle("Product Search");
  setObjectName("restaurantProductSearchDialog");
  resize(680, 520);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(10, 10, 10, 10);
  lay->setSpacing(8);

  auto* top = new QHBoxLayout;
  _search = new QLineEdit(this);
  _search->setObjectName("restaurantProductSearch");
  _search->setPlaceholderText("Search by product name or code...");
  _search->setMinimumHeight(36);
  auto* close = new QPushButton("Close", this);
  close->setMinimumHeight(36);
  close->setMinimumWidth(80);
  // Push buttons in a dialog are auto-default, so Return could otherwise press Close.
  close->setAutoDefault(false);
  top->addWidget(_search, 1);
  top->addWidget(close);
  lay->addLayout(top);

  _table = new QTableWidget(0, 2, this);
  _table->setObjectName("restaurantProductResults");
  _table->setHorizontalHeaderLabels({"Code", "Product Name"});
  _table->verticalHeader()->setVisible(false);
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  _table->setSelectionMode(QAbstractItemView::SingleSelection);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->setAlternatingRowColors(true);
  // The table must not take the focus, or the key handling on the search box would stop working
  // after a click on a row.
  _table->setFocusPolicy(Qt::NoFocus);
  _table->setTextElideMode(Qt::ElideRight);
  _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  _table->setColumnWidth(0, 150);
  _table->horizontalHeader()->setStretchLastSection(true);
  lay->addWidget(_table, 1);

  _status = new QLabel("Type product name or code", this);
  _status->setObjectName("restaurantProductStatus");
  lay->addWidget(_status);

  _debounce = new QTimer(this);
  _debounce->setSingleShot(true);
  _debounce->setInterval(SEARCH_DELAY_MS);
  connect(_debounce, &QTimer::timeout, this, &ProductPicker::search_now);
  // Starting a running timer restarts it, so the search waits for a pause in typing.
  connect(_search, &QLineEdit::textChanged, _debounce, qOverload<>(&QTimer::start));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(_table, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { _accept_row(row); });
  connect(_table, &QTableWidget::activated, this,
          [this](const QModelIndex& index) { _accept_row(index.row()); });
  _search->installEventFilter(this);

  _search->setText(initial_search);
  // Deferred to the event loop, so the first search starts after construction is complete;
  // end(false) puts the cursor after the initial text with nothing selected.
  QTimer::singleShot(0, this, [this] {
    search_now();
    _search->setFocus();
    _search->end(false);
  });
}

QString ProductPicker::status_text() const { return _status->text(); }

void ProductPicker::search_now() {
  const std::string term = trim(to_std(_search->text()));
  const long long token = ++_request;
  if (_controller && _controller->offline()) {
    _search_cache(term);
    return;
  }
  _status->setText("Searching...");
  // The worker gets a plain pointer and a copy of the term, so it touches none of the dialog's
  // members.
  RestaurantApi* api = &_api;
  _tasks.submit(
      this, [api, term] { return api->search_products(term, 0, SEARCH_LIMIT); },
      [this, token](const Json& reply) {
        if (token != _request) return;
        const std::vector<Json> rows = reply_rows(reply);
        _show_rows(rows);
        // Counts the rows received; _show_rows may leave some of them out.
        _status->setText(QString("%1 product(s)").arg(rows.size()));
      },
      [this, token, term](std::exception_ptr e) {
        if (token != _request) return;
        if (server_unavailable(e)) {
          _search_cache(term);
          return;
        }
        _show_rows({});
        _status->setText(to_qt(error_message(e)));
      });
}

// Shared by the offline path and the unreachable-server path of search_now. It keeps the current
// request number instead of taking a new one, so a fallback counts as the same search and a later
// search still makes it stale.
void ProductPicker::_search_cache(const std::string& term) {
  if (!_cache || !_cache->is_open()) {
    _show_rows({});
    _status->setText("Offline cache unavailable");
    return;
  }
  if (term.empty()) {
    _show_rows({});
    _status->setText(QString::fromUtf8("Offline \u2014 type product name or code"));
    return;
  }
  // Searched on a worker, like every search: the catalogue may be busy with a sync.
  const long long token = _request;
  Cache* cache = _cache;
  _status->setText("Searching...");
  _tasks.submit(
      this, [cache, term] { return cache->search_products(term, "both", SEARCH_LIMIT); },
      [this, token](const std::vector<Json>& rows) {
        if (token != _request) return;
        _show_rows(rows);
        _status->setText(QString::fromUtf8("Offline cache \u2014 %1 product(s)").arg(rows.size()));
      },
      [this, token](std::exception_ptr e) {
        if (token != _request) return;
        _show_rows({});
        _status->setText(to_qt(error_message(e)));
      });
}

// Keeps _rows and the table in step, which _accept_row depends on. normalise_product sets the id
// as a number and the name and code as strings, which the typed reads here need.
void ProductPicker::_show_rows(const std::vector<Json>& rows) {
  _rows.clear();
  for (const Json& r : rows) {
    if (!r.is_object()) continue;
    Json p = normalise_product(r);
    if (p["id"].get<long long>() <= 0 || p["name"].get<std::string>().empty()) continue;
    _rows.push_back(std::move(p));
  }
  _table->clearSelection();
  _table->setRowCount(static_cast<int>(_rows.size()));
  for (int i = 0; i < static_cast<int>(_rows.size()); ++i) {
    const Json& p = _rows[static_cast<std::size_t>(i)];
    _table->setItem(i, 0, new QTableWidgetItem(to_qt(p["code"].get<std::string>())));
    auto* name = new QTableWidgetItem(to_qt(p["name"].get<std::string>()));
    name->setToolTip(name->text());
    _table->setItem(i, 1, name);
  }
  if (_rows.empty()) {
    _table->setCurrentIndex(QModelIndex());
    return;
  }
  _table->setCurrentCell(0, 0);
  _table->selectRow(0);
}

// Stops at both ends rather than wrapping: with 10 rows, Down on row 9 stays at 9. With no current
// row, Down starts at the first and Up at the last.
void ProductPicker::_move(int step) {
  const int count = _table->rowCount();
  if (count == 0) return;
  int row = _table->currentRow();
  if (row < 0)
    row = step > 0 ? 0 : count - 1;
  else
    row = std::max(0, std::min(count - 1, row + step));
  _table->setCurrentCell(row, 0);
  _table->selectRow(row);
  _table->scrollTo(_table->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
}

// With an empty table Return searches at once instead of waiting for the timer.
void ProductPicker::_pick_current() {
  if (_table->rowCount() == 0) {
    search_now();
    return;
  }
  if (_table->currentRow() < 0) _table->setCurrentCell(0, 0);
  _accept_row(_table->currentRow());
}

void ProductPicker::_accept_row(int row) {
  if (row < 0 || row >= static_cast<int>(_rows.size())) return;
  // Set before accept(), so whoever reacts to the dialog closing can already read the product.
  _selected = _rows[static_cast<std::size_t>(row)];
  accept();
}

// Returning true consumes the key, so the line edit does not see it; other keys, typed text
// included, go on to the box.
bool ProductPicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _search && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Down: _move(1); return true;
      case Qt::Key_Up: _move(-1); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: _pick_current(); return true;
      case Qt::Key_Escape: reject(); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kova::restaurant
