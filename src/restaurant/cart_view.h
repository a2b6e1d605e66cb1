#pragma once
// The cart table: item, quantity with minus and plus, rate, description, total, remove.
// It only draws and reports what the operator did; the cart itself lives elsewhere.
#include <QTableWidget>

namespace kova::restaurant {

class RestaurantCart;
struct UiMetrics;

class CartView : public QTableWidget {
  Q_OBJECT
 public:
  explicit CartView(QWidget* parent = nullptr);
  void show_cart(const RestaurantCart& cart, const UiMetrics& metrics);
  void apply_metrics(const UiMetrics& metrics);

 signals:
  void plus_clicked(int row);
  void minus_clicked(int row);
  void remove_clicked(int row);
  // The operator left a quantity box (or pressed Return) with this text.
  void qty_edited(int row, const QString& text);
};

}  // namespace kova::restaurant
