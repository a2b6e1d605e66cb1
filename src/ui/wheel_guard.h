#pragma once
// Drop-downs and number boxes inside a scrolling form take the mouse wheel only while they
// have the keyboard focus; otherwise the wheel scrolls the form, so a notch on the way
// down never changes a value nobody meant to touch.
class QWidget;

namespace kova {

// Guards every drop-down and number box inside `root`, now and as they are.
void guard_wheel(QWidget* root);

}  // namespace kova
