#pragma once
// The restaurant's product search window: searches as the operator types (after a short
// pause), keeps the focus in the search box so the arrow keys move through the results
// and Return picks one, asks the server and falls back to the catalogue cache when the
// server cannot be reached, and drops answers that arrive after a newer search started.
#include <QDialog>
#include <optional>
#include <vector>

#include "rules/json.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace kova {
class Cache;
class OfflineController;
class RestaurantApi;
class TaskRunner;
}  // namespace kova

namespace kova::restaurant {

class ProductPicker : public QDialog {
  Q_OBJECT
 public:
  static constexpr int SEARCH_DELAY_MS = 180;
  static constexpr int SEARCH_LIMIT = 150;

  // `cache` and `controller` may be null.
  ProductPicker(RestaurantApi& api, TaskRunner& tasks, Cache* cache, OfflineController* controller,
                const QString& initial_search, QWidget* parent = nullptr);

  // The accepted product (normalised), none until one is picked.
  const std::optional<Json>& selected() const { return _selected; }
  // The products shown, in table order.
  const std::vector<Json>& rows() const { return _rows; }
  QString status_text() const;
  // How many searches were started (server or cache).
  long long searches() const { return _request; }
  // Runs the search for the box's text now (the debounce timer does the same later).
  void search_now();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _search_cache(const std::string& term);
  void _show_rows(const std::vector<Json>& rows);
  void _move(int step);
  void _pick_current();
  void _accept_row(int row);

  RestaurantApi& _api;
  TaskRunner& _tasks;
  Cache* _cache;
  OfflineController* _controller;
  std::optional<Json> _selected;
  std::vector<Json> _rows;
  long long _request = 0;

  QLineEdit* _search;
  QTableWidget* _table;
  QLabel* _status;
  QTimer* _debounce;
};

}  // namespace kova::restaurant
