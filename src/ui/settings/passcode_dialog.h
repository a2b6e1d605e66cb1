#pragma once
// The gate in front of the terminal settings: the passcode held in the settings, typed
// with or without blanks around it. A wrong entry is cleared from the box; after five
// wrong ones in a row each further try waits (PasscodeGate), and the dialog says for how
// long, counting down, with the box and "Unlock" disabled until then.
#include <QDialog>

#include "core/passcode_gate.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kova {

class PasscodeDialog : public QDialog {
  Q_OBJECT
 public:
  // `attempts_path`: where the wrong tries are counted (empty: the configuration folder).
  PasscodeDialog(QString passcode, QWidget* parent = nullptr, std::string attempts_path = {});
  // Enter in the field or "Unlock". Compares the trimmed entry with the passcode: accepts, or
  // shows "Wrong passcode." (or how long to wait) and clears the box.
  void unlock();

 private:
  // Shows the wait still running, if any, and enables the entry once it is over.
  void _show_wait();

  QString _passcode;
  PasscodeGate _gate;
  QLineEdit* _entry = nullptr;
  QLabel* _error = nullptr;
  QPushButton* _unlock = nullptr;
  QTimer* _countdown = nullptr;
};

}  // namespace kova
