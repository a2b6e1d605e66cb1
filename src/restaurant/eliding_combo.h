#pragma once
// A combo box that draws its current text elided at the right when the box is too narrow
// for it (a waiter's or a bank's long name on a small screen), with the whole text as its
// tool tip.
#include <QComboBox>

namespace kova::restaurant {

class ElidingCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit ElidingCombo(QWidget* parent = nullptr);
  // The text as drawn at the current width.
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kova::restaurant
