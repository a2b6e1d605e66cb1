/*
 * Moves the till's mode, terminal code and device id between the form values and three widgets.
 * load() fills all three; store() writes back only mode and code, so device_id keeps whatever the
 * caller's values already held.
 */
#include "ui/settings/till_card.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/qt_text.h"

namespace kova {

TillCard::TillCard(QWidget* parent) : SettingsCard("This till", parent) {
  _mode = new QComboBox(this);
  _mode->setObjectName("appMode");
  _mode->addItem("POS (Retail)", "pos");
  _mode->addItem("Restaurant", "restaurant");
  _mode->setToolTip(
      "Which screen this till opens after sign-in. Takes effect the next time you sign in.");
  form()->addRow("App mode", _mode);
  _terminal = new QLineEdit(this);
  _terminal->setObjectName("terminalCode");
  _terminal->setMaxLength(TERMINAL_CODE_MAX);
  _terminal->setMaximumWidth(120);
  form()->addRow("Terminal code", _terminal);
  form()->addRow(
      "",
      note("Assigned automatically on first sign-in. Leave blank to let the server choose.", this));
  _device = new QLineEdit(this);
  _device->setObjectName("deviceId");
  _device->setReadOnly(true);
  form()->addRow("Device ID", _device);
}

void TillCard::load(const SettingsFormValues& values) {
  const int mode = _mode->findData(to_qt(values.app_mode));
  // findData() gives -1 for a stored mode that is not in the list, and the first entry, "pos", is
  // then shown.
  _mode->setCurrentIndex(mode < 0 ? 0 : mode);
  _terminal->setText(to_qt(values.terminal));
  _device->setText(to_qt(values.device_id));
}

void TillCard::store(SettingsFormValues& values) const {
  values.app_mode = _mode->currentIndex() < 0 ? "pos" : to_std(_mode->currentData().toString());
  // Normalised on the way out, not while typing: " a1 " is stored as "A1".
  values.terminal = terminal_code(to_std(_terminal->text()));
}

}  // namespace kova
