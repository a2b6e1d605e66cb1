#pragma once
// A drop-down whose open list shows every entry, up to its visible limit: the pop-up's
// height leaves out the list's padding from the style sheet, which cut it to one entry
// and a bit.
#include <QComboBox>

namespace kova {

class ChoiceBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
};

}  // namespace kova
