#pragma once
// The way into the terminal settings: the passcode gate, then the settings dialog.
class QWidget;

namespace kova {

class TaskRunner;

// True exactly when the operator typed the passcode and saved new settings.
bool open_settings(QWidget* parent, TaskRunner* runner = nullptr);

}  // namespace kova
