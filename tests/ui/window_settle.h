#pragma once
// Lets the posted calls of the last key press run, and gives `window` back the activation a
// desktop's window manager would return when a dialog closes (the offscreen platform does
// not), so keys go where a cashier's keys would.
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace kova::test {

inline void settle_window(QWidget* window) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  if (window && !QApplication::activeModalWidget() && !window->isActiveWindow()) {
    QWidget* focus = window->focusWidget();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, 1000);
    if (focus) focus->setFocus();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
}

}  // namespace kova::test
