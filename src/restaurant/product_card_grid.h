#pragma once
// The grid of menu cards: name and price, a fixed height, the given number of columns.
// Cards are kept between redraws and refilled, so switching category builds no widgets
// once enough cards exist; cards not needed are hidden.
#include <QWidget>
#include <vector>

#include "rules/json.h"

class QGridLayout;
class QLabel;
class QPushButton;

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
  struct Card {
    QPushButton* button;
    QLabel* name;
    QLabel* price;
  };
  void _clear();
  Card& _card(int index);
  std::vector<Card> _cards;
  QGridLayout* _grid;
  std::vector<Json> _products;
  int _used_rows = 0;
  int _used_columns = 0;
};

}  // namespace kova::restaurant
