#pragma once
// The terminal settings: five cards in a scrolling area over a fixed Cancel / Save footer.
// It edits its own copy of the settings file; nothing is written before "Save". The
// connection test and the test print run on a task runner: the one given, or, when the
// dialog is opened without one (from the sign-in dialog), a small runner shared by such
// dialogs, so a silent server or printer never freezes the till.
#include <QDialog>

#include "core/settings.h"
#include "ui/settings/settings_card.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace kova {

class BehaviourCard;
class ConnectionCard;
class PrinterCard;
class TaskRunner;
class TillCard;
class UpdateCard;

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SettingsDialog(QWidget* parent = nullptr, TaskRunner* runner = nullptr);

  // Writes every field into the settings and saves the file; accepts on success.
  void save();
  void test_connection();
  void test_print();

  UpdateCard* update_card() const { return _update; }
  QScrollArea* scroll_area() const { return _scroll; }

 private:
  void _build();
  void _fit();
  void _set_status(const QString& text, Tone tone);
  void _show_result(QLabel* result, const QString& text, Tone tone);
  TaskRunner* _background();

  Settings _settings;
  TaskRunner* _runner = nullptr;
  ConnectionCard* _connection = nullptr;
  TillCard* _till = nullptr;
  BehaviourCard* _behaviour = nullptr;
  PrinterCard* _printer = nullptr;
  UpdateCard* _update = nullptr;
  QLabel* _status = nullptr;
  QScrollArea* _scroll = nullptr;
};

}  // namespace kova
