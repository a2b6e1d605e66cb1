// Renders the restaurant screen at three screen sizes, in every mode, with a busy floor of
// 30 tables and a cart of 20 lines, when KOVA_SCREENSHOT_DIR is set; checks at every size
// that the panels fit and nothing in the right panel is squeezed below its own height.
#include <QDir>
#include <QLabel>
#include <QScrollArea>

#include "restaurant/eliding_combo.h"
#include "window_fixture.h"

using kova::Json;
using kova::test::RestaurantScreen;

namespace {

// Builds 30 table rows for the store. Multiples of three are taken, so T3 carries invoice 103, and
// table 13 has a name that doesn't follow the "T" pattern.
Json busy_floor() {
  Json rows = Json::array();
  for (int i = 1; i <= 30; ++i) {
    // Table 6 stays free although 6 is a multiple of three, because the test clicks T6 to start
    // its own order.
    const bool taken = i % 3 == 0 && i != 6;
    rows.push_back({{"t_id", i},
                    {"name", i == 13 ? std::string("Patio") : "T" + std::to_string(i)},
                    {"status", taken ? 1 : 0},
                    {"invoice", taken ? 100 + i : 0}});
  }
  return rows;
}

}  // namespace

TEST_F(RestaurantScreen, FitsEachScreenInEveryMode) {
  // Unset and empty read the same here: no picture is saved, but the layout checks still run.
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  const QSize sizes[] = {{1024, 768}, {1366, 768}, {1920, 1080}};
  const Json item = {{"product_id", 3}, {"qty", 2}, {"rate", 350}};
  const char* const guests[] = {"Ayesha Siddiqui", "Bilal", "Counter token 14",
                                "Danish Mehmood Qureshi"};
  // Four modes times four guests leave 16 open orders on the server, saved once before the first
  // window opens and shared by all three sizes.
  for (const char* mode : {"takeaway", "delivery", "foodapp", "credit"})
    for (const char* guest : guests)
      api->save_open({{"mode", mode}, {"customer_name", guest}, {"items", {item}}});
  for (const QSize& size : sizes) {
    auto& w = open(size);
    // Kept in a variable because begin() and end() below must come from the same object; two
    // busy_floor() calls would give unrelated iterators.
    const Json floor = busy_floor();
    w.store()->replace_restaurant_tables(std::vector<Json>(floor.begin(), floor.end()));
    w.reload_tables_from_store();
    kova::test::pump(50);
    click_table("T6");
    ASSERT_EQ(w.order_context().table_id, 6) << w.status_text().toStdString();
    for (int i = 0; i < 20; ++i) {
      // Fetched again for each click, so no card pointer is held across a click that may rebuild
      // the grid.
      auto cards = product_cards();
      ASSERT_GT(cards.size(), 20u);
      cards[static_cast<std::size_t>(i)]->click();
    }
    ASSERT_EQ(w.cart().size(), 20u);
    kova::test::pump(300);
    const QString tag = QString("%1x%2").arg(size.width()).arg(size.height());
    int tables = 0;
    // findChildren also returns hidden widgets, so the visible cards are counted one by one.
    for (QPushButton* b : w.findChildren<QPushButton*>("restaurantTableCard"))
      tables += b->isVisible() ? 1 : 0;
    EXPECT_EQ(tables, 30) << tag.toStdString();
    // The totals, net box and actions keep their own heights.
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
      // A button without this property yields an invalid QVariant, which reads as false, so it is
      // skipped.
      if (!b->isVisible() || !b->property("restaurantAction").toBool()) continue;
      // Two pixels of slack: a hint of 32 passes at 30 and fails at 29.
      EXPECT_GE(b->height(), b->minimumSizeHint().height() - 2)
          << b->text().toStdString() << " " << tag.toStdString();
    }
    // Combo texts too wide for the box are elided, never cut off or dropped.
    for (auto* combo : w.findChildren<kova::restaurant::ElidingCombo*>()) {
      if (!combo->isVisible()) continue;
      EXPECT_GE(combo->currentIndex(), 0) << combo->objectName().toStdString();
      const QString shown = combo->shown_text();
      // Either the full text, or at least four of its leading characters plus the ellipsis
      // (0x2026): "Danish Meh…" passes, "Dan…" doesn't.
      EXPECT_TRUE(shown == combo->currentText() ||
                  (shown.endsWith(QChar(0x2026)) && shown.size() > 4 &&
                   combo->currentText().startsWith(shown.chopped(1))))
          << combo->objectName().toStdString() << " shows '" << shown.toStdString() << "' at "
          << tag.toStdString();
      EXPECT_EQ(combo->toolTip(), combo->currentText());
    }
    const QWidget* right = w.findChild<QWidget*>("restaurantRightPanel");
    ASSERT_NE(right, nullptr);
    EXPECT_LE(right->geometry().right(), w.centralWidget()->width()) << tag.toStdString();
    if (!out.isEmpty()) {
      QDir().mkpath(QString::fromUtf8(out));
      w.grab().save(QString::fromUtf8(out) + "/restaurant_" + tag + "_dining.png");
    }
    for (const char* mode : {"takeaway", "delivery", "foodapp", "credit"}) {
      w.set_mode(mode);
      settle();
      // Compared as std::string, since == on two char pointers would compare addresses.
      if (std::string(mode) == "takeaway") {
        for (int i = 0; i < 20; ++i) product_cards()[static_cast<std::size_t>(i)]->click();
        w.show_toast("Order #57 saved successfully.", "success");
      }
      kova::test::pump(200);
      if (!out.isEmpty())
        w.grab().save(QString::fromUtf8(out) + "/restaurant_" + tag + "_" + mode + ".png");
    }
    // Destroys this size's window so the next pass opens a new one; w dangles from here on.
    window.reset();
  }
}
