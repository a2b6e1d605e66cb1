// The cart table on its own: a redraw builds widgets only for new rows, and every row
// shows the line that sits in it after adds, removals and refused quantities.
#include "restaurant/cart_view.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "restaurant/restaurant_cart.h"
#include "restaurant/ui_metrics.h"

using kova::Json;
using kova::restaurant::CartView;
using kova::restaurant::RestaurantCart;

namespace {

Json dish(int id, double price) {
  return {{"id", id}, {"name", "Dish " + std::to_string(id)}, {"price", price}};
}

QString qty_box(const CartView& view, int row) {
  QWidget* cell = view.cellWidget(row, 1);
  auto* edit = cell ? cell->findChild<QLineEdit*>("restaurantCartQtyEdit") : nullptr;
  return edit ? edit->text() : QString("<none>");
}

}  // namespace

TEST(RestaurantCartView, AddingToALongCartBuildsOnlyTheNewRow) {
  const auto metrics = kova::restaurant::compute_metrics(1366, 720);
  RestaurantCart cart;
  CartView view;
  for (int id = 1; id <= 50; ++id) cart.add(dish(id, 100), 1, 100, false);
  view.show_cart(cart, metrics);
  ASSERT_EQ(view.rows_built(), 50);

  cart.add(dish(51, 250), 2, 250, false);
  view.show_cart(cart, metrics);
  EXPECT_EQ(view.rows_built(), 51);
  ASSERT_EQ(view.rowCount(), 51);
  EXPECT_EQ(view.item(50, 0)->text(), "Dish 51");
  EXPECT_EQ(view.item(50, 4)->text(), "500.00");
  EXPECT_EQ(qty_box(view, 50), "2");

  // A merge changes only the texts of its row.
  cart.add(dish(3, 100), 1.5, 100, false);
  view.show_cart(cart, metrics);
  EXPECT_EQ(view.rows_built(), 51);
  EXPECT_EQ(qty_box(view, 2), "2.5");
  EXPECT_EQ(view.item(2, 4)->text(), "250.00");
}

TEST(RestaurantCartView, RowsShowTheLineInTheirPlaceAfterARemoval) {
  const auto metrics = kova::restaurant::compute_metrics(1366, 720);
  RestaurantCart cart;
  CartView view;
  for (int id = 1; id <= 4; ++id) cart.add(dish(id, 10.0 * id), id, 10.0 * id, false);
  view.show_cart(cart, metrics);

  std::vector<int> removed;
  QObject::connect(&view, &CartView::remove_clicked, [&](int row) { removed.push_back(row); });
  view.cellWidget(1, 5)->findChild<QPushButton*>("restaurantRemoveButton")->click();
  ASSERT_EQ(removed, std::vector<int>{1});
  cart.remove(1);
  view.show_cart(cart, metrics);

  ASSERT_EQ(view.rowCount(), 3);
  const struct {
    const char* name;
    const char* qty;
    const char* total;
  } want[] = {{"Dish 1", "1", "10.00"}, {"Dish 3", "3", "90.00"}, {"Dish 4", "4", "160.00"}};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(view.item(row, 0)->text(), want[row].name);
    EXPECT_EQ(qty_box(view, row), want[row].qty);
    EXPECT_EQ(view.item(row, 4)->text(), want[row].total);
  }
  // The buttons of a row that moved up act on the line now shown there.
  std::vector<int> plus;
  QObject::connect(&view, &CartView::plus_clicked, [&](int row) { plus.push_back(row); });
  view.cellWidget(2, 1)->findChild<QPushButton*>("restaurantQtyPlus")->click();
  EXPECT_EQ(plus, std::vector<int>{2});

  // A refused quantity: the box is put back to the line's quantity on the next redraw.
  QWidget* cell = view.cellWidget(0, 1);
  cell->findChild<QLineEdit*>("restaurantCartQtyEdit")->setText("abc");
  view.show_cart(cart, metrics);
  EXPECT_EQ(qty_box(view, 0), "1");

  cart.clear();
  view.show_cart(cart, metrics);
  EXPECT_EQ(view.rowCount(), 0);
}
