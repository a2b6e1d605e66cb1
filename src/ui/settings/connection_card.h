#pragma once
// CONNECTION: server address (recent servers to pick from), time-outs, certificate check,
// and the "Test" button whose work the dialog does.
#include <string>
#include <vector>

#include "ui/settings/settings_card.h"
#include "ui/settings/settings_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kova {

class ConnectionCard : public SettingsCard {
 public:
  explicit ConnectionCard(QWidget* parent);
  void load(const SettingsFormValues& values, const std::vector<std::string>& recent_servers);
  void store(SettingsFormValues& values) const;
  QPushButton* test_button() const { return _test; }
  // The outcome of the test, shown under its button.
  QLabel* test_result() const { return _result; }

 private:
  QComboBox* _server = nullptr;
  QPushButton* _test = nullptr;
  QLabel* _result = nullptr;
  QSpinBox* _connect = nullptr;
  QSpinBox* _request = nullptr;
  QCheckBox* _verify = nullptr;
};

}  // namespace kova
