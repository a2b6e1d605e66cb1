#pragma once
// THERMAL PRINTER: direct printing on or off, and the printer it goes to. The address is
// free text with the system's printers to pick from: spooler queues for the printer-name
// type, connected USB printers (vendor:product) for the USB type.
#include "ui/settings/settings_card.h"
#include "ui/settings/settings_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kova {

class PrinterCard : public SettingsCard {
 public:
  explicit PrinterCard(QWidget* parent);
  void load(const SettingsFormValues& values);
  void store(SettingsFormValues& values) const;
  QPushButton* test_button() const { return _test; }
  // The outcome of the test, shown under its button.
  QLabel* test_result() const { return _result; }

 private:
  void _update_enabling();
  void _offer_addresses();

  QCheckBox* _use_thermal = nullptr;
  QComboBox* _type = nullptr;
  QComboBox* _address = nullptr;
  QComboBox* _paper = nullptr;
  QPushButton* _test = nullptr;
  QLabel* _result = nullptr;
};

// The printers this system has for a printer type: spooler queues for "windows", USB ids
// for "usb", none for "network".
std::vector<std::string> printer_choices(const std::string& type);

}  // namespace kova
