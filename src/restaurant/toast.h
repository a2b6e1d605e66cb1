#pragma once
// A short message floating over the top of a window: success, danger, warning or info.
#include <QLabel>

class QTimer;

namespace kova::restaurant {

class Toast : public QLabel {
  Q_OBJECT
 public:
  explicit Toast(QWidget* host);
  // An empty message shows nothing (false); any unknown type shows as "info".
  bool show_message(const QString& message, const QString& type = "info", int timeout_ms = 2600);
  // Re-centred over the host; called on resizes while visible.
  void place();
  QString type() const { return _type; }

 private:
  QTimer* _hide_timer;
  QString _type;
};

}  // namespace kova::restaurant
