/*
 * Loads the settings afresh for the passcode gate and opens the settings dialog only once that
 * gate accepts; cancelling either one returns false.
 */
#include "ui/settings/open_settings.h"

#include "core/settings.h"
#include "ui/qt_text.h"
#include "ui/settings/passcode_dialog.h"
#include "ui/settings/settings_dialog.h"

namespace kova {

bool open_settings(QWidget* parent, TaskRunner* runner) {
  const Settings settings = Settings::load();
  PasscodeDialog gate(to_qt(settings.get_string("settings_passcode", "4739")), parent);
  if (gate.exec() != QDialog::Accepted) return false;
  SettingsDialog dialog(parent, runner);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kova
