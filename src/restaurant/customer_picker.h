#pragma once
// The restaurant's credit-customer search window: searches through the Repository (the
// same customers online and offline as the retail screen) after a short pause, keeps the
// focus in the search box so the arrow keys move through the list and Return picks, and
// drops answers that arrive after a newer search started.
#include <QDialog>
#include <optional>
#include <vector>

#include "rules/json.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;

namespace kova {
class Repository;
class TaskRunner;
}  // namespace kova

namespace kova::restaurant {

class CustomerPicker : public QDialog {
  Q_OBJECT
 public:
  static constexpr int SEARCH_DELAY_MS = 180;
  static constexpr int SEARCH_LIMIT = 50;

  CustomerPicker(Repository& repository, TaskRunner& tasks, const QString& initial_search,
                 QWidget* parent = nullptr);

  // The accepted customer map as the Repository gave it; none until one is picked.
  const std::optional<Json>& selected() const { return _selected; }
  const std::vector<Json>& rows() const { return _rows; }
  QString status_text() const;
  // How many searches were sent (each one is a Repository call).
  long long searches() const { return _request; }
  void search_now();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _show_rows(const Json& rows);
  void _move(int step);
  void _pick_current();

  Repository& _repository;
  TaskRunner& _tasks;
  std::optional<Json> _selected;
  std::vector<Json> _rows;
  long long _request = 0;

  QLineEdit* _search;
  QListWidget* _list;
  QLabel* _status;
  QTimer* _debounce;
};

}  // namespace kova::restaurant
