#pragma once
// The sale screen's status bar widgets: the terminal label, the queue pill, the cache
// label and the connection pill. The two pills are clickable.
#include <QLabel>

class QStatusBar;

namespace kova {

// A label that reports a left click.
class ClickableLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

struct SaleStatusWidgets {
  QLabel* terminal = nullptr;
  ClickableLabel* sessions_pill = nullptr;  // sales being saved, or held for the cashier
  ClickableLabel* queue_pill = nullptr;
  QLabel* cache = nullptr;
  ClickableLabel* connection_pill = nullptr;

  // Adds them as permanent widgets, left to right.
  static SaleStatusWidgets install(QStatusBar* bar);
  void show_connection(bool online);
};

}  // namespace kova
