#pragma once
// SOFTWARE UPDATE: "Check for Update" downloads and stages an update on the task runner,
// shows its progress, then hands over to the update script and quits the till. Only an
// installed build can update itself.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "ui/settings/settings_card.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kova {

class TaskRunner;
class Updater;

class UpdateCard : public SettingsCard {
  Q_OBJECT
 public:
  UpdateCard(TaskRunner* runner, QWidget* parent);
  ~UpdateCard() override;

  // Where the archive is fetched from, and the hook that ends the application after the
  // hand-over (replaceable for tests). The size bounds come from the settings file.
  std::string update_url;
  // For tests and development only: lets update_url be http://127.0.0.1.
  bool allow_loopback_http = false;
  std::function<void()> quit_application;

  void check_for_update();

 private:
  void _on_progress(qint64 done, qint64 total);

  TaskRunner* _runner = nullptr;
  std::shared_ptr<Updater> _updater;
  QLabel* _status = nullptr;
  QProgressBar* _bar = nullptr;
  QPushButton* _check = nullptr;
};

}  // namespace kova
