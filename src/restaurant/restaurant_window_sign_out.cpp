// Leaving the restaurant screen: signing out (the sign-in comes again) and closing. What
// leaving would cost is said first; an order action still waiting for its answer keeps
// the screen open, since its answer is what records it (sent, or kept for later).
#include <QApplication>
#include <QCloseEvent>

#include "core/serial_lane.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"
#include "ui/sign_out.h"

namespace kova::restaurant {

QString RestaurantWindow::_leave_question(bool signing_out) const {
  QStringList costs;
  if (!_cart.empty())
    costs << QString(
                 "The %1 line(s) on screen are lost unless they were saved or sent to the "
                 "kitchen.")
                 .arg(_cart.size());
  _lane->drain();  // an action just queued counts too
  const RestaurantStore* store = _store();
  if (const std::int64_t waiting = store ? store->restaurant_unsynced_action_count() : 0;
      waiting > 0)
    costs << QString(
                 "%1 order action(s) are not on the server yet; they stay on this till "
                 "and are sent at the next sign-in.")
                 .arg(waiting);
  if (costs.isEmpty()) return signing_out ? QString("Sign out of this till?") : QString();
  return costs.join("\n") + (signing_out ? "\n\nSign out anyway?" : "\n\nClose anyway?");
}

bool RestaurantWindow::_refuse_leaving_while_sending() {
  if (!_saving_order) return false;
  set_status("An order is waiting for the server's answer; try again once it has one.");
  return true;
}

void RestaurantWindow::sign_out() {
  if (QApplication::activeModalWidget() || _refuse_leaving_while_sending()) return;
  if (!_prompts.confirm || !_prompts.confirm("Sign out", _leave_question(true))) {
    focus_default_product_entry();
    return;
  }
  _leave_confirmed = true;
  setProperty(SIGNED_OUT_PROPERTY, true);
  close();
}

void RestaurantWindow::closeEvent(QCloseEvent* event) {
  if (_refuse_leaving_while_sending()) {
    _leave_confirmed = false;
    setProperty(SIGNED_OUT_PROPERTY, false);
    event->ignore();
    return;
  }
  if (!_leave_confirmed) {
    const QString question = _leave_question(false);
    if (!question.isEmpty() && (!_prompts.confirm || !_prompts.confirm("Close", question))) {
      event->ignore();
      return;
    }
  }
  event->accept();
  QMainWindow::closeEvent(event);
}

}  // namespace kova::restaurant
