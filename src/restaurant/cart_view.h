#pragma once
// The cart table: item, quantity with minus and plus, rate, description, total, remove.
// It only draws and reports what the operator did; the cart itself lives elsewhere.
// Rows are slots: a redraw rewrites only the cells whose text changed and builds widgets
// only for rows that are new, so adding one item to a long cart touches one row.
#include <QTableWidget>
#include <string>
#include <vector>

class QLineEdit;

namespace kova::restaurant {

class RestaurantCart;
struct UiMetrics;

class CartView : public QTableWidget {
  Q_OBJECT
 public:
  explicit CartView(QWidget* parent = nullptr);
  void show_cart(const RestaurantCart& cart, const UiMetrics& metrics);
  void apply_metrics(const UiMetrics& metrics);
  // How many rows had their widgets built since the view was made (a redraw that only
  // changes texts builds none).
  int rows_built() const { return _rows_built; }

 signals:
  void plus_clicked(int row);
  void minus_clicked(int row);
  void remove_clicked(int row);
  // The operator left a quantity box (or pressed Return) with this text.
  void qty_edited(int row, const QString& text);

 private:
  struct Shown {
    std::string name, qty, rate, description, total;
  };
  void _build_row(int row, const UiMetrics& metrics);
  void _size_row_widgets(int row, const UiMetrics& metrics);
  QLineEdit* _qty_box(int row) const;

  std::vector<Shown> _shown;
  int _rows_built = 0;
  double _scale = 0;
  bool _narrow = false;
  bool _sized = false;
};

}  // namespace kova::restaurant
