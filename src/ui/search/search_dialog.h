#pragma once
// The base of the search dialogs and pickers of both screens: a search box whose text is
// searched a short pause after the last keystroke on the screen's task runner, the answer
// in a table, a row picked with Enter, a double click or Select. Only the newest search's
// answer is shown.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/task_runner.h"
#include "rules/json.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace kova {

inline constexpr int SEARCH_DEBOUNCE_MS = 250;

// What a search found: the rows to list and, when not empty, the status line to show
// instead of the dialog's count of rows.
struct SearchAnswer {
  SearchAnswer() = default;
  // The rows of a JSON list (anything else lists nothing).
  SearchAnswer(const Json& list);
  SearchAnswer(std::vector<Json> found, std::string status_text);
  std::vector<Json> rows;
  std::string status;
};

// How a dialog searches, where it differs from the defaults.
struct SearchBehaviour {
  int debounce_ms = SEARCH_DEBOUNCE_MS;
  // Shortest term searched; a shorter one lists nothing.
  int min_chars = 1;
  // Also searches as soon as the dialog opens, not only after the pause.
  bool search_on_open = false;
  // Enter with nothing listed searches again at once.
  bool enter_searches_again = false;
  // The status line after an answer; %1 is the number of rows.
  QString count_text = "%1 result(s)";
};

// One table cell: its text, right-aligned or not.
struct SearchCell {
  QString text;
  bool right = false;
};

class SearchDialog : public QDialog {
  Q_OBJECT
 public:
  // A search as it runs on a worker thread; it must touch only thread-safe things.
  using SearchJob = std::function<SearchAnswer()>;

  SearchDialog(TaskRunner& runner, QWidget* parent, const QString& title = "Search",
               const QString& initial = {});

  // The chosen row's map, after the dialog was accepted.
  std::optional<Json> selected;

  const std::vector<Json>& results() const { return _rows; }
  std::optional<Json> current_result() const;
  // Searches again at once.
  void refresh();
  // Searches started (for tests: how often the debounce let one through).
  int searches_started() const { return _started; }

  QLineEdit* search_box() const { return _search; }
  QTableWidget* table() const { return _table; }
  QLabel* status_line() const { return _status; }
  QPushButton* select_button() const { return _select; }

  // Money as the tables show it: thousands separators, 2 decimals, 0.00 when not a number.
  static QString money(const Json& value);

 protected:
  // Builds the table and buttons; concrete dialogs call it from their constructor.
  void build(const QStringList& headers, int stretch_column = 0,
             const QString& placeholder = default_placeholder(), int min_chars = 1);
  void build(const QStringList& headers, int stretch_column, const QString& placeholder,
             const SearchBehaviour& behaviour);
  static QString default_placeholder();
  virtual SearchJob search(const std::string& term) = 0;
  virtual std::vector<SearchCell> row_cells(const Json& row) const = 0;
  virtual void extra_buttons(QHBoxLayout* layout);
  // Called for every filled row after its cells are set.
  virtual void row_added(int row);
  // Picks the current row; a dialog may refuse.
  virtual void pick();
  void show_status(const QString& text);
  void fill(const SearchAnswer& answer);

  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  TaskRunner& _runner;

 private:
  void _run_search();
  void _move(int step);

  QString _initial;
  SearchBehaviour _behaviour;
  int _started = 0;
  Latest _latest;
  std::vector<Json> _rows;
  QLineEdit* _search = nullptr;
  QTableWidget* _table = nullptr;
  QLabel* _status = nullptr;
  QPushButton* _select = nullptr;
  QTimer* _timer = nullptr;
};

}  // namespace kova
