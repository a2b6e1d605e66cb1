/*
 * Shows one message at a time over its host: show_message sets colours and text, has place()
 * position the label, and restarts a single-shot timer that hides it, so a newer message replaces
 * the older one and gets its full time.
 */
#include "restaurant/toast.h"

#include <QTimer>
#include <algorithm>

namespace kova::restaurant {

Toast::Toast(QWidget* host) : QLabel(host), _hide_timer(new QTimer(this)) {
  setObjectName("restaurantToast");
  setAlignment(Qt::AlignCenter);
  setWordWrap(false);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _hide_timer->setSingleShot(true);
  connect(_hide_timer, &QTimer::timeout, this, &QWidget::hide);
  hide();
}

bool Toast::show_message(const QString& message, const QString& type, int timeout_ms) {
  const QString text = message.trimmed();
  if (text.isEmpty()) return false;
  struct Colours {
    const char *bg, *fg, *border;
  };
  Colours c{"#2563eb", "#ffffff", "#1d4ed8"};
  _type = "info";
  if (type == "success")
    c = {"#15803d", "#ffffff", "#166534"}, _type = type;
  else if (type == "danger")
    c = {"#dc2626", "#ffffff", "#b91c1c"}, _type = type;
  else if (type == "warning")
    c = {"#f59e0b", "#111827", "#d97706"}, _type = type;
  setStyleSheet(
      QString("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 7px; "
              "padding: 8px 16px; font-family: \"Segoe UI\"; font-size: 13px; font-weight: 700; }")
          .arg(c.bg, c.fg, c.border));
  setText(text);
  place();
  show();
  raise();
  // Zero or a negative time means 2600 ms, and 200 ms is raised to 500.
  _hide_timer->start(std::max(500, timeout_ms > 0 ? timeout_ms : 2600));
  return true;
}

void Toast::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  // A host 1000 wide gives a width of 650 at x = 175; a host 300 wide gives 260 at x = 20.
  const int w = std::min(650, std::max(260, host->width() - 80));
  setGeometry(std::max(10, (host->width() - w) / 2), 10, w, 42);
}

}  // namespace kova::restaurant
