#pragma once
// The grid of menu cards: name and price, a fixed height, the given number of columns.
#include <QWidget>
#include <vector>

#include "rules/json.h"

class QGridLayout;

namespace kova::restaurant {

class ProductCardGrid : public QWidget {
  Q_OBJECT
 public:
  explicit ProductCardGrid(QWidget* parent = nullptr);
  void show_products(const std::vector<Json>& products, int columns, int card_height);
  const std::vector<Json>& products() const { return _products; }

 signals:
  void product_clicked(int index);

 private:
  void _clear();
  QGridLayout* _grid;
  std::vector<Json> _products;
  int _used_rows = 0;
  int _used_columns = 0;
};

}  // namespace kova::restaurant
