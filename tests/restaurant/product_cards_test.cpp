// The menu cards on their own: a redraw refills the cards it has, hides those not needed,
// and a click reports the product now shown on that card.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "restaurant/product_card_grid.h"

using kova::Json;
using kova::restaurant::ProductCardGrid;

namespace {

std::vector<QPushButton*> shown_cards(const ProductCardGrid& grid) {
  std::vector<QPushButton*> out;
  // The grid is never shown in this test, so isVisible() would be false for each card; isHidden()
  // reads the card's own state. The indexing below relies on this order matching the products.
  for (QPushButton* b : grid.findChildren<QPushButton*>("restaurantProductCard"))
    if (!b->isHidden()) out.push_back(b);
  return out;
}

QString card_name(QPushButton* card) {
  return card->findChild<QLabel*>("restaurantProductName")->text();
}

}  // namespace

TEST(RestaurantProductCards, ARedrawRefillsTheCardsAndHidesTheRest) {
  ProductCardGrid grid;
  grid.show_products({{{"id", 1}, {"name", "Tea"}, {"rate", 80}},
                      {{"id", 2}, {"name", "Samosa"}, {"rate", 60}},
                      {{"id", 3}, {"name", "Lassi"}, {"rate", 150}}},
                     3, 54);
  ASSERT_EQ(shown_cards(grid).size(), 3u);

  // The fields differ on purpose: 1250 comes from "price" instead of "rate", and Naan has "text"
  // for its name and no amount, which must show as Rs 0.00.
  grid.show_products(
      {{{"id", 9}, {"name", "Chicken Karahi"}, {"price", 1250}}, {{"id", 8}, {"text", "Naan"}}}, 3,
      54);
  const auto cards = shown_cards(grid);
  // Stops here on a wrong count, since cards[0] and cards[1] are read next.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(grid.findChildren<QPushButton*>("restaurantProductCard").size(), 3);  // none built anew
  EXPECT_EQ(card_name(cards[0]), "Chicken Karahi");
  EXPECT_EQ(cards[0]->findChild<QLabel*>("restaurantProductPrice")->text(), "Rs 1,250.00");
  EXPECT_EQ(card_name(cards[1]), "Naan");
  EXPECT_EQ(cards[1]->findChild<QLabel*>("restaurantProductPrice")->text(), "Rs 0.00");

  std::vector<int> clicked;
  QObject::connect(&grid, &ProductCardGrid::product_clicked, [&](int i) { clicked.push_back(i); });
  // The signal carries a position, not an id: 1 meant Samosa (id 2) before the redraw and must now
  // lead to id 8.
  cards[1]->click();
  ASSERT_EQ(clicked, std::vector<int>{1});
  EXPECT_EQ(grid.products()[1]["id"], 8);

  grid.show_products({}, 3, 54);
  EXPECT_TRUE(shown_cards(grid).empty());
}
