/*
 * Lets the base class open the list, then adds up the visible rows' heights and grows the pop-up
 * where they don't fit.
 */
#include "ui/choice_box.h"

#include <QAbstractItemView>
#include <algorithm>

namespace kova {

void ChoiceBox::showPopup() {
  QComboBox::showPopup();
  QWidget* popup = view()->window();
  if (!popup || popup == window() || count() == 0) return;
  const int rows = std::min(count(), maxVisibleItems());
  int list = 0;
  for (int i = 0; i < rows; ++i) list += view()->sizeHintForRow(i);
  // Pop-up height minus viewport height is what surrounds the rows.
  const int need = list + popup->height() - view()->viewport()->height();
  if (popup->height() < need) popup->resize(popup->width(), need);
}

}  // namespace kova
