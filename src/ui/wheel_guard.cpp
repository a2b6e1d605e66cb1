#include "ui/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>

namespace kova {
namespace {

class WheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->hasFocus()) return false;
    // Handed to the form's scroll bar, as if the box were not there.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
        QCoreApplication::sendEvent(area->verticalScrollBar(), event);
        break;
      }
    }
    return true;
  }
};

}  // namespace

void guard_wheel(QWidget* root) {
  auto* guard = new WheelGuard(root);
  QList<QWidget*> boxes;
  for (QComboBox* box : root->findChildren<QComboBox*>()) boxes << box;
  for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>()) boxes << box;
  for (QWidget* box : boxes) {
    box->setFocusPolicy(Qt::StrongFocus);  // a wheel notch never hands it the focus
    box->installEventFilter(guard);
  }
}

}  // namespace kova
