/*
 * Paints the combo box in two steps: the style draws the frame and arrow around an empty text,
 * then the elided text is drawn into the edit field. shown_text() works out that text for painting
 * and for callers alike, so both see the same result.
 */
#include "restaurant/eliding_combo.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kova::restaurant {

ElidingCombo::ElidingCombo(QWidget* parent) : QComboBox(parent) {
  // Bases the size hint on the minimum contents length instead of the longest item, so one long
  // name does not widen the layout.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(4);
  connect(this, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { setToolTip(text); });
}

QString ElidingCombo::shown_text() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const QString text = currentIndex() < 0 ? placeholderText() : option.currentText;
  return fontMetrics().elidedText(text, Qt::ElideRight, field.width());
}

void ElidingCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QString shown = shown_text();
  option.currentText.clear();  // the frame and arrow only; the text is drawn below
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The text is drawn by hand, so the greyed colour of a disabled box has to be chosen here.
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace kova::restaurant
