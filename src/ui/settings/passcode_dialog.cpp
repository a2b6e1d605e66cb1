/*
 * Shows the passcode box and hands each try to PasscodeGate, which decides on it and knows how
 * long the next one must wait. _show_wait() is the one place that enables or disables the entry
 * and the button; it runs on opening, after a wrong try and on each timer tick. It starts the
 * timer when it finds a wait and stops it on the tick that finds the wait over.
 */
#include "ui/settings/passcode_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt_text.h"
#include "ui/theme.h"

namespace kova {
namespace {

constexpr int COUNTDOWN_MS = 1000;

}  // namespace

PasscodeDialog::PasscodeDialog(QString passcode, QWidget* parent, std::string attempts_path)
    : QDialog(parent), _passcode(std::move(passcode)), _gate(std::move(attempts_path)) {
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
  _error->setWordWrap(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  // Keeps Enter for "Unlock", the default button.
  cancel->setAutoDefault(false);
  _unlock = new QPushButton("Unlock", this);
  _unlock->setObjectName("primary");
  _unlock->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(_unlock);
  box->addWidget(heading);
  box->addWidget(hint);
  box->addSpacing(4);
  box->addWidget(_entry);
  box->addWidget(_error);
  box->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_unlock, &QPushButton::clicked, this, &PasscodeDialog::unlock);
  _countdown = new QTimer(this);
  _countdown->setInterval(COUNTDOWN_MS);
  connect(_countdown, &QTimer::timeout, this, &PasscodeDialog::_show_wait);
  _entry->setFocus();
  // A wait from an earlier dialog may still be running, so the box can open already disabled.
  _show_wait();
}

void PasscodeDialog::unlock() {
  const PasscodeGate::Result result = _gate.check(to_std(_entry->text()), to_std(_passcode));
  // Cleared before the result is looked at, so the typed text goes whether it was right or wrong.
  _entry->clear();
  if (result == PasscodeGate::Result::accepted) {
    _error->clear();
    accept();
    return;
  }
  // Set first, because _show_wait() replaces it with the waiting time if this try started a wait,
  // and otherwise leaves it standing.
  _error->setText("Wrong passcode.");
  _show_wait();
  if (_entry->isEnabled()) _entry->setFocus();
}

void PasscodeDialog::_show_wait() {
  // The gate is asked each time instead of counting ticks, so a late tick can't make the shown
  // time drift.
  const long long wait = _gate.wait_seconds();
  const bool waiting = wait > 0;
  _entry->setEnabled(!waiting);
  _unlock->setEnabled(!waiting);
  if (waiting) {
    _error->setText(to_qt("Too many wrong passcodes. Try again in " + wait_in_words(wait) + "."));
    // start() on a running timer would begin its interval again.
    if (!_countdown->isActive()) _countdown->start();
    return;
  }
  // A running timer here means a wait has just ended. With no timer, as on opening or after a
  // wrong try without a wait, the message and the focus are left alone.
  if (_countdown->isActive()) {
    _countdown->stop();
    _error->setText("You can try again now.");
    _entry->setFocus();
  }
}

}  // namespace kova
