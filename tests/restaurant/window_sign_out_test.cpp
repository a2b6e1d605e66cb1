// Signing out of the restaurant screen and closing it: the waiter is told what leaving
// costs, a "no" keeps everything, and an order still waiting for its answer keeps the
// screen open (its answer is what records it).
#include <QPushButton>
#include <QTest>

#include "restaurant/restaurant_cart.h"
#include "restaurant/restaurant_store.h"
#include "ui/sign_out.h"
#include "window_fixture.h"

using kova::test::RestaurantScreen;

namespace {

class RestaurantSignOut : public RestaurantScreen {
 protected:
  // Answers every question with `yes`, noting what was asked.
  void answer(bool yes) {
    window->prompts().confirm = [this, yes](const QString& title, const QString& text) {
      asked << title + ": " + text;
      return yes;
    };
  }
  bool signed_out() const { return window->property(kova::SIGNED_OUT_PROPERTY).toBool(); }
  QStringList asked;
};

TEST_F(RestaurantSignOut, TheWaiterIsAskedAndASignOutClosesTheScreenForTheSignIn) {
  auto& w = open();
  w.show();
  settle();
  // By the keys: a "no" keeps the screen and the lines on it.
  click_table("T3");
  const kova::Json cards = api->search_products("", 0, 5)["cards"];
  ASSERT_FALSE(cards.empty());
  w.add_product_to_cart(cards[0], 2, kova::restaurant::product_rate(cards[0]), false);
  answer(false);
  QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  settle();
  ASSERT_EQ(asked.size(), 1) << "Ctrl+Shift+Q did not ask";
  EXPECT_TRUE(asked[0].startsWith("Sign out: The 1 line(s) on screen are lost"))
      << asked[0].toStdString();
  EXPECT_TRUE(asked[0].endsWith("Sign out anyway?"));
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(signed_out());
  EXPECT_EQ(w.cart().size(), 1u);

  // Closing with lines on screen asks too; "no" keeps it open.
  EXPECT_FALSE(w.close());
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[1].startsWith("Close: ")) << asked[1].toStdString();
  EXPECT_TRUE(w.isVisible());

  // By the button, answered "yes": closed, marked for the sign-in to come again.
  answer(true);
  w.findChild<QPushButton*>("restaurantSignOutButton")->click();
  settle();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(signed_out());
}

TEST_F(RestaurantSignOut, NothingToLoseClosesWithoutAQuestionAndAnOrderBeingSentKeepsTheScreen) {
  auto& w = open();
  w.show();
  settle();
  click_table("T4");
  const kova::Json cards = api->search_products("", 0, 5)["cards"];
  ASSERT_FALSE(cards.empty());
  w.add_product_to_cart(cards[0], 1, kova::restaurant::product_rate(cards[0]), false);
  answer(true);
  faults({{"delay", {{"path", "api/order/save-open"}, {"seconds", 2}, {"count", 1}}}});
  button("Save (Ctrl+S)")->click();
  kova::test::pump(200);
  ASSERT_TRUE(w.busy());
  w.sign_out();
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(w.status_text().contains("waiting for the server's answer"))
      << w.status_text().toStdString();
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(signed_out());

  // Once the order has its answer, the screen holds nothing to lose: it closes at once.
  settle(300);
  EXPECT_FALSE(w.busy());
  EXPECT_TRUE(w.cart().empty());
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(asked.isEmpty()) << asked.join(" | ").toStdString();
  EXPECT_FALSE(signed_out());
}

}  // namespace
