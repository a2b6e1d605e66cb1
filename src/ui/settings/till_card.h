#pragma once
// THIS TILL: which screen opens after sign-in, the terminal code and the device id.
#include "ui/settings/settings_card.h"
#include "ui/settings/settings_form.h"

class QComboBox;
class QLineEdit;

namespace kova {

class TillCard : public SettingsCard {
 public:
  explicit TillCard(QWidget* parent);
  void load(const SettingsFormValues& values);
  void store(SettingsFormValues& values) const;

 private:
  QComboBox* _mode = nullptr;
  QLineEdit* _terminal = nullptr;
  QLineEdit* _device = nullptr;
};

}  // namespace kova
