#include "restaurant/product_card_grid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "restaurant/restaurant_cart.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"

namespace kova::restaurant {

ProductCardGrid::ProductCardGrid(QWidget* parent) : QWidget(parent), _grid(new QGridLayout(this)) {
  _grid->setContentsMargins(5, 5, 5, 5);
  _grid->setHorizontalSpacing(6);
  _grid->setVerticalSpacing(4);
  _grid->setAlignment(Qt::AlignTop);
}

void ProductCardGrid::_clear() {
  while (QLayoutItem* item = _grid->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (int r = 0; r <= _used_rows; ++r) {
    _grid->setRowMinimumHeight(r, 0);
    _grid->setRowStretch(r, 0);
  }
  for (int c = 0; c < std::max(6, _used_columns); ++c) _grid->setColumnStretch(c, 0);
  setMinimumHeight(0);
}

void ProductCardGrid::show_products(const std::vector<Json>& products, int columns, int card_height) {
  _products = products;
  _clear();
  if (products.empty()) {
    auto* label = new QLabel("No products", this);
    label->setAlignment(Qt::AlignCenter);
    _grid->addWidget(label, 0, 0, 1, 2);
    _used_rows = 1;
    _used_columns = 2;
    return;
  }
  columns = std::min(5, std::max(1, columns));
  for (int c = 0; c < std::max(6, columns); ++c) _grid->setColumnStretch(c, c < columns ? 1 : 0);
  const int count = static_cast<int>(products.size());
  const int rows = (count + columns - 1) / columns;
  for (int i = 0; i < count; ++i) {
    const Json& p = products[static_cast<std::size_t>(i)];
    auto* card = new QPushButton(this);
    card->setObjectName("restaurantProductCard");
    card->setFlat(true);
    card->setMinimumHeight(card_height);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(8, 4, 8, 4);
    lay->setSpacing(0);
    std::string name = p.contains("name") && p["name"].is_string() ? p["name"].get<std::string>() : "";
    if (name.empty() && p.contains("text") && p["text"].is_string()) name = p["text"].get<std::string>();
    if (name.empty()) name = "Product";
    auto* name_label = new QLabel(to_qt(name), card);
    name_label->setObjectName("restaurantProductName");
    name_label->setWordWrap(true);
    name_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* price = new QLabel(to_qt("Rs " + format_grouped(product_rate(p), 2)), card);
    price->setObjectName("restaurantProductPrice");
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    price->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(name_label, 1);
    lay->addWidget(price);
    card->setToolTip(to_qt(name));
    connect(card, &QPushButton::clicked, this, [this, i] { emit product_clicked(i); });
    _grid->addWidget(card, i / columns, i % columns);
    card->show();  // at once, not on the next event-loop turn
  }
  for (int i = count; i < rows * columns; ++i) {
    auto* blank = new QWidget(this);
    blank->setFixedHeight(card_height);
    _grid->addWidget(blank, i / columns, i % columns);
  }
  for (int r = 0; r < rows; ++r) _grid->setRowMinimumHeight(r, card_height);
  _grid->setRowStretch(rows, 1);
  _used_rows = rows;
  _used_columns = columns;
  setMinimumHeight(rows * card_height + (rows - 1) * _grid->verticalSpacing() + 10);
}

}  // namespace kova::restaurant
