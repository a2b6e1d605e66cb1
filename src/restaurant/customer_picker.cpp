/*
 * Runs the modal search for a credit customer. A change of the text restarts a single-shot timer,
 * its timeout calls search_now(), and the TaskRunner's callbacks then fill the list and the status
 * line. _rows and the list widget are filled in step, so a list row number is also an index into
 * _rows. _request numbers the searches, which lets a callback see whether its answer is still the
 * newest.
 */
#include "restaurant/customer_picker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "api/errors.h"
#include "core/repository.h"
#include "core/task_runner.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

// The selectors match the object names set in the constructor, so a renamed widget loses its look
// unless both change.
const char* const LOOK = R"(
QDialog#restaurantCustomerPicker { background: #F7F9FC; }
QLineEdit#restaurantCustomerSearch {
  min-height: 34px; padding: 4px 9px; background: #FFFFFF; border: 1px solid #BFCBDA;
  border-radius: 6px; font-family: "Segoe UI"; font-size: 13px; }
QLineEdit#restaurantCustomerSearch:focus { border: 1px solid #2563EB; }
QListWidget#restaurantCustomerList {
  background: #FFFFFF; border: 1px solid #D6DFEA; border-radius: 6px;
  font-family: "Segoe UI"; font-size: 13px; }
QListWidget#restaurantCustomerList::item {
  min-height: 31px; padding: 4px 9px; border-bottom: 1px solid #EEF2F7; }
QListWidget#restaurantCustomerList::item:selected { background: #2563EB; color: #FFFFFF; }
QLabel#restaurantCustomerStatus { color: #667085; font-size: 12px; }
)";

// Gives an empty string for a row that is no object or has no text name, which _show_rows() takes
// as a row to skip.
std::string customer_name(const Json& row) {
  if (!row.is_object() || !row.contains("name") || !row["name"].is_string()) return "";
  return trim(row["name"].get<std::string>());
}

}  // namespace

CustomerPicker::CustomerPicker(Repository& repository, TaskRunner& tasks, const QString& initial_search,
                               QWidget* parent)
    : QDialog(parent), _repository(repository), _tasks(tasks) {
  setObjectName("restaurantCustomerPicker");
  setWindowTitle("Select Credit Customer");
  setModal(true);
  resize(520, 390);
  setStyleSheet(LOOK);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(12, 12, 12, 10);
  lay->setSpacing(7);
  _search = new QLineEdit(this);
  _search->setObjectName("restaurantCustomerSearch");
  _search->setPlaceholderText("Type customer name...");
  _list = new QListWidget(this);
  _list->setObjectName("restaurantCustomerList");
  _list->setSelectionMode(QAbstractItemView::SingleSelection);
  _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _list->setTextElideMode(Qt::ElideRight);
  _status = new QLabel(this);
  _status->setObjectName("restaurantCustomerStatus");
  lay->addWidget(_search);
  lay->addWidget(_list, 1);
  lay->addWidget(_status);

  _debounce = new QTimer(this);
  _debounce->setSingleShot(true);
  _debounce->setInterval(SEARCH_DELAY_MS);
  connect(_debounce, &QTimer::timeout, this, &CustomerPicker::search_now);
  // Starting a running timer begins its interval anew. Changes at 0, 100 and 200 ms therefore give
  // one search, at 380 ms.
  connect(_search, &QLineEdit::textChanged, _debounce, qOverload<>(&QTimer::start));
  connect(_list, &QListWidget::itemDoubleClicked, this, [this] { _pick_current(); });
  // Key presses go to the widget with the focus, so both widgets need the filter for Return and
  // Escape to act the same in either.
  _search->installEventFilter(this);
  _list->installEventFilter(this);

  if (!initial_search.isEmpty()) {
    _search->setText(initial_search);
    // Puts the cursor after the text without selecting it, so further typing extends the search.
    _search->end(false);
  }
  // Needed for an empty initial search, where no text change starts the timer. After a prefilled
  // one it merely restarts it, so there is still one search.
  _debounce->start();
  QTimer::singleShot(0, this, [this] { _search->setFocus(); });
}

QString CustomerPicker::status_text() const { return _status->text(); }

void CustomerPicker::search_now() {
  const std::string term = trim(to_std(_search->text()));
  // The callbacks keep this number by value, while _request moves on with the next search.
  const long long token = ++_request;
  _status->setText("Searching...");
  // The work captures the repository pointer and its own copy of the term, not the dialog, so it
  // does not touch the widgets.
  Repository* repository = &_repository;
  _tasks.submit(
      this, [repository, term] { return repository->search_customers(term, 0, SEARCH_LIMIT); },
      [this, token](const Json& rows) {
        // With searches 3 and 4 sent, answer 3 is dropped because _request is 4, whether it comes
        // before or after answer 4. Failures are filtered in the same way.
        if (token != _request) return;
        _show_rows(rows);
        // Counts the rows listed, after those without a name were left out, so _show_rows() must
        // run first.
        _status->setText(QString("%1 customer(s)").arg(_rows.size()));
      },
      [this, token](std::exception_ptr e) {
        if (token != _request) return;
        // Empties the list so that hits of an earlier search cannot be picked beneath the error.
        _show_rows(Json::array());
        _status->setText(to_qt(error_message(e)));
      });
}

void CustomerPicker::_show_rows(const Json& rows) {
  _rows.clear();
  _list->clear();
  if (rows.is_array()) {
    for (const Json& row : rows) {
      const std::string name = customer_name(row);
      // Skips before either container grows; adding to only one would make _pick_current() return
      // the wrong customer.
      if (name.empty()) continue;
      _rows.push_back(row);
      auto* item = new QListWidgetItem(to_qt(name), _list);
      item->setToolTip(item->text());
    }
  }
  // Selects the first hit so that Return can pick without an arrow key.
  if (!_rows.empty()) _list->setCurrentRow(0);
}

void CustomerPicker::_move(int step) {
  const int count = _list->count();
  if (count == 0) return;
  const int row = std::max(0, _list->currentRow());
  // Stops at both ends instead of wrapping: with 5 rows, Down on row 4 stays on row 4.
  _list->setCurrentRow(std::max(0, std::min(count - 1, row + step)));
}

void CustomerPicker::_pick_current() {
  const int row = _list->currentRow();
  // Row is -1 when nothing is current, so Return on an empty list leaves the dialog open.
  if (row < 0 || row >= static_cast<int>(_rows.size())) return;
  // Stored before accept(), so whoever reacts to the acceptance already finds it in selected().
  _selected = _rows[static_cast<std::size_t>(row)];
  accept();
}

bool CustomerPicker::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == _search || watched == _list) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      _pick_current();
      return true;
    }
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
    // Only the search box needs its arrows redirected; the list moves its own selection.
    if (watched == _search && (key == Qt::Key_Down || key == Qt::Key_Up)) {
      _move(key == Qt::Key_Down ? 1 : -1);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kova::restaurant
