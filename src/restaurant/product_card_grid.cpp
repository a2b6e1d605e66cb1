/*
 * Redraws a set of products as clickable cards in a grid, over a pool of card widgets that only
 * grows. Each redraw first empties the layout, then refills cards from the front of the pool,
 * hides the surplus and pads the last row with blanks. A card's place in the pool equals its
 * product's place in the list, so a click can report the index directly. The row and column counts
 * of the last redraw are kept so the next one can undo their sizing.
 */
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

// Taking an item out of the layout leaves its widget alive. Pool cards stay for reuse; the blanks
// and the empty-list label are hidden at once, since deleteLater only removes them when the event
// loop runs.
void ProductCardGrid::_clear() {
  while (QLayoutItem* item = _grid->takeAt(0)) {
    QWidget* w = item->widget();
    const bool card = w && w->objectName() == "restaurantProductCard";
    if (w && !card) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Runs one past the last used row, because the stretch that soaks up spare height sits there.
  for (int r = 0; r <= _used_rows; ++r) {
    _grid->setRowMinimumHeight(r, 0);
    _grid->setRowStretch(r, 0);
  }
  for (int c = 0; c < std::max(6, _used_columns); ++c) _grid->setColumnStretch(c, 0);
  setMinimumHeight(0);
}

// Builds cards up to the asked index; the number captured in each click handler is the card's
// fixed place in the pool.
ProductCardGrid::Card& ProductCardGrid::_card(int index) {
  while (static_cast<int>(_cards.size()) <= index) {
    const int i = static_cast<int>(_cards.size());
    auto* button = new QPushButton(this);
    button->setObjectName("restaurantProductCard");
    button->setFlat(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* lay = new QVBoxLayout(button);
    lay->setContentsMargins(8, 4, 8, 4);
    lay->setSpacing(0);
    auto* name = new QLabel(button);
    name->setObjectName("restaurantProductName");
    name->setWordWrap(true);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* price = new QLabel(button);
    price->setObjectName("restaurantProductPrice");
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    price->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(name, 1);
    lay->addWidget(price);
    connect(button, &QPushButton::clicked, this, [this, i] { emit product_clicked(i); });
    _cards.push_back({button, name, price});
  }
  return _cards[static_cast<std::size_t>(index)];
}

void ProductCardGrid::show_products(const std::vector<Json>& products, int columns,
                                    int card_height) {
  _products = products;
  _clear();
  if (products.empty()) {
    for (Card& card : _cards) card.button->hide();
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
  // Rounded up: 7 products in 3 columns give (7 + 2) / 3 = 3 rows, leaving 2 blanks to add.
  const int rows = (count + columns - 1) / columns;
  for (int i = 0; i < count; ++i) {
    const Json& p = products[static_cast<std::size_t>(i)];
    std::string name =
        p.contains("name") && p["name"].is_string() ? p["name"].get<std::string>() : "";
    if (name.empty() && p.contains("text") && p["text"].is_string())
      name = p["text"].get<std::string>();
    if (name.empty()) name = "Product";
    Card& card = _card(i);
    const QString text = to_qt(name);
    if (card.name->text() != text) {
      card.name->setText(text);
      card.button->setToolTip(text);
    }
    const QString price = to_qt("Rs " + format_grouped(product_rate(p), 2));
    if (card.price->text() != price) card.price->setText(price);
    card.button->setMinimumHeight(card_height);
    _grid->addWidget(card.button, i / columns, i % columns);
    card.button->show();  // at once, not on the next event-loop turn
  }
  for (std::size_t i = static_cast<std::size_t>(count); i < _cards.size(); ++i)
    _cards[i].button->hide();
  for (int i = count; i < rows * columns; ++i) {
    auto* blank = new QWidget(this);
    blank->setFixedHeight(card_height);
    _grid->addWidget(blank, i / columns, i % columns);
  }
  for (int r = 0; r < rows; ++r) _grid->setRowMinimumHeight(r, card_height);
  _grid->setRowStretch(rows, 1);
  _used_rows = rows;
  _used_columns = columns;
  // With 3 rows of 60 this is 180 + 2 * 4 + 10 = 198; the 10 is the top and bottom margins.
  setMinimumHeight(rows * card_height + (rows - 1) * _grid->verticalSpacing() + 10);
}

}  // namespace kova::restaurant
