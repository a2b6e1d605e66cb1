/*
 * Runs the cycle that the concrete search dialogs share: typing restarts a timer, the timer starts
 * a search, and the answer fills the table from which a row is picked. Subclasses supply the job
 * and the cells, and must call build before the dialog is used, since it creates the widgets and
 * the timer. A token taken for each search decides whether its answer may still be shown. The
 * stored rows and the table rows share one index, which is how a selected line leads back to its
 * data.
 */
#include "ui/search/search_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"

namespace kova {

SearchAnswer::SearchAnswer(const Json& list) {
  if (list.is_array())
    for (const Json& row : list) rows.push_back(row);
}

SearchAnswer::SearchAnswer(std::vector<Json> found, std::string status_text)
    : rows(std::move(found)), status(std::move(status_text)) {}

SearchDialog::SearchDialog(TaskRunner& runner, QWidget* parent, const QString& title,
                           const QString& initial)
    : QDialog(parent), _runner(runner), _initial(initial) {
  setWindowTitle(title);
  setModal(true);
  resize(880, 520);
}

QString SearchDialog::default_placeholder() {
  return QString::fromUtf8("Type to search\xE2\x80\xA6");
}

// Accepts numbers and numeric text: 1234.5 gives 1,234.50. Null, other types, text that fails to
// parse and non-finite values all end as 0.00, so a bad field can't stop a row from being listed.
QString SearchDialog::money(const Json& value) {
  double n = 0;
  if (value.is_number()) {
    n = value.get<double>();
  } else if (value.is_string()) {
    if (!parse_decimal(value.get<std::string>(), n)) n = 0;
  }
  if (!std::isfinite(n)) n = 0;
  return to_qt(format_grouped(n, 2));
}

void SearchDialog::build(const QStringList& headers, int stretch_column, const QString& placeholder,
                         int min_chars) {
  SearchBehaviour behaviour;
  behaviour.min_chars = min_chars;
  build(headers, stretch_column, placeholder, behaviour);
}

void SearchDialog::build(const QStringList& headers, int stretch_column, const QString& placeholder,
                         const SearchBehaviour& behaviour) {
  // Kept before anything else because the timer's interval and the opening search below read it.
  _behaviour = behaviour;
  auto* stack = new QVBoxLayout(this);
  _search = new QLineEdit(this);
  _search->setObjectName("searchBox");
  _search->setPlaceholderText(placeholder);
  // The filter sees key presses before the line edit does, so the arrows and Enter can work the
  // table while the focus stays in the box.
  _search->installEventFilter(this);
  stack->addWidget(_search);

  _table = new QTableWidget(0, headers.size(), this);
  _table->setObjectName("searchResults");
  _table->setHorizontalHeaderLabels(headers);
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  _table->setSelectionMode(QAbstractItemView::SingleSelection);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->verticalHeader()->setVisible(false);
  _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // A column out of range, such as -1, is ignored and leaves every column sized to its contents.
  if (stretch_column >= 0 && stretch_column < headers.size())
    _table->horizontalHeader()->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
  stack->addWidget(_table, 1);

  _status = new QLabel(this);
  _status->setObjectName("searchStatus");
  _status->setStyleSheet("color: black;");
  stack->addWidget(_status);

  auto* buttons = new QHBoxLayout;
  // When build runs inside a constructor, a virtual call reaches only overrides of the class under
  // construction or its bases, not those of a class derived further.
  extra_buttons(buttons);
  buttons->addStretch(1);
  auto* cancel = new QPushButton("Cancel", this);
  _select = new QPushButton("Select", this);
  _select->setObjectName("primary");
  _select->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(_select);
  stack->addLayout(buttons);

  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_select, &QPushButton::clicked, this, [this] { pick(); });
  connect(_table, &QTableWidget::cellDoubleClicked, this, [this](int, int) { pick(); });

  _timer = new QTimer(this);
  _timer->setSingleShot(true);
  _timer->setInterval(_behaviour.debounce_ms);
  connect(_timer, &QTimer::timeout, this, [this] { _run_search(); });
  // Starting a running timer restarts it, so at 250 ms a burst of keystrokes leads to one search,
  // 250 ms after the last.
  connect(_search, &QLineEdit::textChanged, this, [this] { _timer->start(); });

  if (!_initial.isEmpty()) {
    _search->setText(_initial);
    _search->setCursorPosition(static_cast<int>(_initial.size()));
  }
  // Needed when there is no initial text, as setText then never starts the timer. The timers fire
  // from the event loop, so the pure virtual search isn't called while the derived object is still
  // being constructed.
  _timer->start();
  // Searched at once besides, leaving the pause running.
  if (_behaviour.search_on_open) QTimer::singleShot(0, this, [this] { _run_search(); });
}

void SearchDialog::extra_buttons(QHBoxLayout*) {}

void SearchDialog::row_added(int) {}

void SearchDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Deferred by one turn of the event loop so that the focus is set after the show event is done.
  // With the search box as context, the call is dropped if the box is destroyed first.
  QTimer::singleShot(0, _search, [s = _search] { s->setFocus(Qt::OtherFocusReason); });
}

void SearchDialog::refresh() {
  // Without this, a pause still running would search the same term a second time.
  _timer->stop();
  _run_search();
}

void SearchDialog::show_status(const QString& text) { _status->setText(text); }

void SearchDialog::_run_search() {
  const QString term = _search->text().trimmed();
  if (term.size() < _behaviour.min_chars) {
    _latest.begin("search");  // an answer still on its way belongs to an older term
    fill(SearchAnswer());
    return;
  }
  // If "ab" is answered after the search for "abc" has begun, its token is out of date and the
  // answer is dropped.
  const long long token = _latest.begin("search");
  ++_started;
  show_status(QString::fromUtf8("Searching\xE2\x80\xA6"));
  // search itself is called here, on the dialog's thread; only the job it returns goes to the
  // runner.
  _runner.submit(
      this, search(to_std(term)),
      [this, token](const SearchAnswer& answer) {
        if (_latest.accept("search", token)) fill(answer);
      },
      [this, token](std::exception_ptr error) {
        // A late failure is dropped like a late answer, or an old error would wipe out newer rows.
        if (!_latest.accept("search", token)) return;
        // fill writes its own status line, so the error has to be shown after it.
        fill(SearchAnswer());
        show_status(to_qt(error_message(error)));
      });
}

// Table row r must stay _rows[r], because current_result looks the data up by row number; sorting
// the table on its own would return the wrong row.
void SearchDialog::fill(const SearchAnswer& answer) {
  _rows = answer.rows;
  // Going through zero rows deletes the old items, so a row with fewer cells than columns can't
  // keep text from the previous answer.
  _table->setRowCount(0);
  _table->setRowCount(static_cast<int>(_rows.size()));
  for (int r = 0; r < static_cast<int>(_rows.size()); ++r) {
    const std::vector<SearchCell> cells = row_cells(_rows[static_cast<std::size_t>(r)]);
    // Cells beyond the last column are ignored, and columns without a cell stay blank.
    for (int c = 0; c < static_cast<int>(cells.size()) && c < _table->columnCount(); ++c) {
      auto* item = new QTableWidgetItem(cells[static_cast<std::size_t>(c)].text);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      item->setTextAlignment(
          Qt::AlignVCenter |
          (cells[static_cast<std::size_t>(c)].right ? Qt::AlignRight : Qt::AlignLeft));
      _table->setItem(r, c, item);
    }
    row_added(r);
  }
  // With the first row selected, Enter in the search box can pick it without an arrow key.
  if (!_rows.empty()) _table->selectRow(0);
  show_status(answer.status.empty() ? _behaviour.count_text.arg(_rows.size())
                                    : to_qt(answer.status));
}

std::optional<Json> SearchDialog::current_result() const {
  const int row = _table->currentRow();
  if (row < 0 || row >= static_cast<int>(_rows.size())) return std::nullopt;
  return _rows[static_cast<std::size_t>(row)];
}

// The row is stored before accept, so code reacting to the accepted dialog finds it set. With no
// current row the dialog stays open.
void SearchDialog::pick() {
  if (auto row = current_result()) {
    selected = std::move(row);
    accept();
  }
}

// Never past either end; with no current row, Down starts at the first and Up at the last.
void SearchDialog::_move(int step) {
  const int count = _table->rowCount();
  if (count == 0) return;
  const int current = _table->currentRow();
  // With 5 rows, Down on row 4 gives min(4, 5) = 4 and Up on row 0 gives max(0, -1) = 0.
  const int next =
      current < 0 ? (step > 0 ? 0 : count - 1) : std::max(0, std::min(count - 1, current + step));
  _table->setCurrentCell(next, 0);
  _table->selectRow(next);
  _table->scrollTo(_table->model()->index(next, 0), QAbstractItemView::PositionAtCenter);
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _search && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Down: _move(1); return true;
      case Qt::Key_Up: _move(-1); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (_table->rowCount() > 0)
          pick();
        else if (_behaviour.enter_searches_again)
          refresh();
        // Consumed even when nothing was done; otherwise Enter would go on to the dialog and press
        // its default button, Select.
        return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kova
