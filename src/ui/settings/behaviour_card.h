#pragma once
// BEHAVIOUR: printing after save, offline selling, the local catalogue copy, and the
// default online/offline mode with its sync choice. The trust box follows the local-copy
// box; the sync choice follows Offline Mode.
#include "ui/settings/settings_card.h"
#include "ui/settings/settings_form.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace kova {

class BehaviourCard : public SettingsCard {
 public:
  explicit BehaviourCard(QWidget* parent);
  void load(const SettingsFormValues& values);
  void store(SettingsFormValues& values) const;

 private:
  void _update_enabling();

  QCheckBox* _auto_print = nullptr;
  QCheckBox* _allow_offline = nullptr;
  QCheckBox* _use_cache = nullptr;
  QCheckBox* _trust_cache = nullptr;
  QRadioButton* _online = nullptr;
  QRadioButton* _offline = nullptr;
  QRadioButton* _manual = nullptr;
  QRadioButton* _interval = nullptr;
  QComboBox* _minutes = nullptr;
};

}  // namespace kova
