// The dining floor on its own: its refresh every few seconds never takes a card away from
// under the waiter's finger, and a tapped card opens the table as it stands now.
#include "restaurant/table_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using kova::Json;
using kova::restaurant::TableGrid;

namespace {

Json table(int id, long long invoice = 0) {
  return {{"t_id", id}, {"name", "T" + std::to_string(id)}, {"invoice", invoice}};
}

QPushButton* card(TableGrid& grid, const QString& name) {
  for (QPushButton* b : grid.findChildren<QPushButton*>("restaurantTableCard"))
    if (b->text() == name && !b->isHidden()) return b;
  return nullptr;
}

void flush() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

TEST(DiningFloor, ARefreshBetweenPressAndReleaseKeepsTheTap) {
  TableGrid grid;
  grid.resize(400, 200);
  grid.show();
  std::vector<Json> opened;
  QObject::connect(&grid, &TableGrid::table_clicked,
                   [&](const Json& row) { opened.push_back(row); });
  grid.show_tables({table(1), table(2), table(3)}, 0, 4, 30);
  QPointer<QPushButton> t2 = card(grid, "T2");
  ASSERT_TRUE(t2);

  QTest::mousePress(t2, Qt::LeftButton);
  // The refresh lands mid-tap: T1 took an order meanwhile, T2 another since it was drawn.
  grid.show_tables({table(1, 57), table(2, 58), table(3)}, 0, 4, 30);
  flush();
  ASSERT_TRUE(t2) << "the card under the finger was taken away";
  QTest::mouseRelease(t2, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["invoice"], 58);
  EXPECT_TRUE(card(grid, "T1")->property("occupied").toBool());
  EXPECT_FALSE(card(grid, "T3")->property("occupied").toBool());

  // Another floor (a table added): drawn anew, and still one card per table.
  grid.show_tables({table(1), table(2), table(3), table(4)}, 4, 4, 30);
  flush();
  EXPECT_EQ(grid.card_count(), 4);
  EXPECT_EQ(grid.findChildren<QPushButton*>("restaurantTableCard").size(), 4);
  EXPECT_TRUE(card(grid, "T4")->property("selected").toBool());
  EXPECT_FALSE(card(grid, "T1")->property("occupied").toBool());
}
