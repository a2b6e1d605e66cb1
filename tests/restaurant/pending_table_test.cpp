// The pending-order tiles: the list is redrawn every few seconds, and Return opens the
// order the waiter's tile is on, never whichever order the redraw put first.
#include "restaurant/pending_table.h"

#include <gtest/gtest.h>

#include <QTest>

using kova::Json;
using kova::restaurant::PendingTable;

namespace {

Json order(long long no, const std::string& name) {
  return {{"order_no", no}, {"customer_name", name}};
}
Json offline_order(const std::string& ref, const std::string& name) {
  return {{"order_no", 0}, {"local_ref", ref}, {"customer_name", name}};
}

}  // namespace

TEST(PendingTiles, ARedrawKeepsTheWaiterOnTheSameOrder) {
  struct Case {
    const char* what;
    std::vector<Json> before;
    int on;  // the tile the waiter moved to
    std::vector<Json> after;
    int opened;  // what Return opens after the redraw
  };
  const std::vector<Case> cases = {
      {"a new order listed first",
       {order(57, "Ali"), order(58, "Sara"), order(59, "Omar")},
       2,
       {order(60, "Zain"), order(57, "Ali"), order(58, "Sara"), order(59, "Omar")},
       3},
      {"an order before it paid",
       {order(57, "Ali"), order(58, "Sara"), order(59, "Omar")},
       2,
       {order(58, "Sara"), order(59, "Omar")},
       1},
      {"an offline order known by its reference",
       {order(57, "Ali"), offline_order("ab12", "Walk-in")},
       1,
       {order(61, "Hina"), order(57, "Ali"), offline_order("ab12", "Walk-in")},
       2},
      {"its order gone: the first tile",
       {order(57, "Ali"), order(58, "Sara")},
       1,
       {order(57, "Ali"), order(59, "Omar")},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PendingTable table;
    std::vector<int> opened;
    QObject::connect(&table, &PendingTable::entry_opened, [&](int i) { opened.push_back(i); });
    table.show_entries(c.before);
    table.setCurrentCell(c.on / 2, c.on % 2);
    ASSERT_EQ(table.current_entry(), c.on);
    table.show_entries(c.after);
    EXPECT_EQ(table.current_entry(), c.opened);
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], c.opened);
  }
}
