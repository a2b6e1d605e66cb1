#include "ui/settings/passcode_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace kova {

PasscodeDialog::PasscodeDialog(QString passcode, QWidget* parent)
    : QDialog(parent), _passcode(std::move(passcode)) {
  setWindowTitle("Settings");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedWidth(340);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(24, 22, 24, 20);
  box->setSpacing(10);
  auto* heading = new QLabel("Settings", this);
  heading->setObjectName("h2");
  auto* hint = new QLabel("Enter the passcode to change terminal settings.", this);
  hint->setObjectName("muted");
  hint->setWordWrap(true);
  _entry = new QLineEdit(this);
  _entry->setObjectName("passcode");
  _entry->setEchoMode(QLineEdit::Password);
  _entry->setAlignment(Qt::AlignCenter);
  _entry->setPlaceholderText(QString::fromUtf8("••••"));
  _error = new QLabel(this);
  _error->setObjectName("passcodeError");
  _error->setStyleSheet(QString("color: %1; font-size: 12px;").arg(theme::DANGER));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  cancel->setAutoDefault(false);
  auto* unlock_button = new QPushButton("Unlock", this);
  unlock_button->setObjectName("primary");
  unlock_button->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(unlock_button);
  box->addWidget(heading);
  box->addWidget(hint);
  box->addSpacing(4);
  box->addWidget(_entry);
  box->addWidget(_error);
  box->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(unlock_button, &QPushButton::clicked, this, &PasscodeDialog::unlock);
  _entry->setFocus();
}

void PasscodeDialog::unlock() {
  if (_entry->text().trimmed() == _passcode) {
    _error->clear();
    accept();
    return;
  }
  _error->setText("Wrong passcode.");
  _entry->clear();
  _entry->setFocus();
}

}  // namespace kova
