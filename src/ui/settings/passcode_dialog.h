#pragma once
// The gate in front of the terminal settings: the passcode held in the settings, typed
// with or without blanks around it; no limit on attempts.
#include <QDialog>

class QLabel;
class QLineEdit;

namespace kova {

class PasscodeDialog : public QDialog {
  Q_OBJECT
 public:
  PasscodeDialog(QString passcode, QWidget* parent = nullptr);
  // Enter in the field or "Unlock". Compares the trimmed entry with the passcode: accepts, or shows
  // "Wrong passcode.".
  void unlock();

 private:
  QString _passcode;
  QLineEdit* _entry = nullptr;
  QLabel* _error = nullptr;
};

}  // namespace kova
