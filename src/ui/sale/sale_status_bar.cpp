/*
 * Fills a status bar with the sale screen's labels and pills and returns a struct of pointers to
 * them. The bar is the parent of each widget, so the struct owns nothing and its copies refer to
 * the same widgets. The session and queue pills start empty and hidden, while the connection pill
 * starts as online until show_connection is called with something else.
 */
#include "ui/sale/sale_status_bar.h"

#include <QMouseEvent>
#include <QStatusBar>

#include "ui/theme.h"

namespace kova {

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Qt keeps sending the mouse to the widget that was pressed, so a release can arrive from
  // outside the label; dragging off before letting go therefore cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->pos())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

SaleStatusWidgets SaleStatusWidgets::install(QStatusBar* bar) {
  SaleStatusWidgets w;
  w.terminal = new QLabel(bar);
  w.terminal->setObjectName("terminalLabel");
  w.sessions_pill = new ClickableLabel(bar);
  w.sessions_pill->setObjectName("sessionsPill");
  w.sessions_pill->setToolTip("Click to see the sales being saved   (Ctrl+Shift+H)");
  w.sessions_pill->setCursor(Qt::PointingHandCursor);
  theme::set_pill(w.sessions_pill, "", "accent");
  w.sessions_pill->setVisible(false);
  w.queue_pill = new ClickableLabel(bar);
  w.queue_pill->setObjectName("queuePill");
  w.queue_pill->setToolTip("Click to see every invoice not on the server yet   (Ctrl+Q)");
  w.queue_pill->setCursor(Qt::PointingHandCursor);
  theme::set_pill(w.queue_pill, "", "warning");
  w.queue_pill->setVisible(false);
  w.cache = new QLabel(bar);
  w.cache->setObjectName("cacheLabel");
  w.connection_pill = new ClickableLabel(bar);
  w.connection_pill->setObjectName("connectionPill");
  w.connection_pill->setToolTip("Click to switch Online / Offline Mode   (Ctrl+Shift+O)");
  w.connection_pill->setCursor(Qt::PointingHandCursor);
  bar->addPermanentWidget(w.terminal);
  bar->addPermanentWidget(w.sessions_pill);
  bar->addPermanentWidget(w.queue_pill);
  bar->addPermanentWidget(w.cache);
  bar->addPermanentWidget(w.connection_pill);
  w.show_connection(true);
  return w;
}

void SaleStatusWidgets::show_connection(bool online) {
  theme::set_pill(connection_pill, online ? "Online" : "Offline", online ? "success" : "warning");
}

}  // namespace kova
