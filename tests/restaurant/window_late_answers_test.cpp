// Answers and pickers that come back after the waiter has moved on act on the order they
// were for, and what the waiter typed meanwhile stays.
#include <QLineEdit>
#include <QTest>

#include "window_fixture.h"

using kova::Json;
using kova::test::RestaurantScreen;

// The waiter types a code, then moves on before the server answers: to another mode (the
// order left), or to a product picked by name. The late answer fills nothing.
TEST_F(RestaurantScreen, ALateCodeLookUpNeverFillsTheEntryRowOfWhatCameSince) {
  enum class Then { other_mode, picked_by_name };
  for (const Then then : {Then::other_mode, Then::picked_by_name}) {
    SCOPED_TRACE(then == Then::other_mode ? "other mode" : "picked by name");
    if (!window) open();
    auto& w = *window;
    button("Take Away")->click();
    settle();
    auto* code = find<QLineEdit>("product_code");
    auto* name = find<QLineEdit>("product_search");
    auto* rate = find<QLineEdit>("rate_edit");
    faults({{"delay", {{"path", "image-search"}, {"seconds", 1.5}, {"count", 1}}}});
    code->setText("P105");
    QTest::keyClick(code, Qt::Key_Return);
    kova::test::pump(150);
    if (then == Then::other_mode) {
      button("Delivery")->click();
    } else {
      w.prompts().pick_product = [](const QString&) -> std::optional<Json> {
        return Json{{"id", 7}, {"name", "Chicken Karahi"}, {"rate", 55}};
      };
      w.open_product_search("k");
    }
    settle(1800);  // the look-up's answer has come by now

    if (then == Then::other_mode) {
      EXPECT_TRUE(code->text().isEmpty()) << code->text().toStdString();
      EXPECT_TRUE(rate->text().isEmpty()) << rate->text().toStdString();
      w.add_quick_product();
      EXPECT_EQ(w.status_text(), "Select product first");
    } else {
      EXPECT_EQ(name->text(), "Chicken Karahi");
      EXPECT_EQ(rate->text(), "55.00");
      w.add_quick_product();
      ASSERT_EQ(w.cart().size(), 1u);
      EXPECT_EQ(w.cart().lines()[0].id, 7);
    }
    w.reset_after_open_action("takeaway");
  }
}
