/*
 * Carries one update attempt from the button to the restart. check_for_update() submits the
 * download and staging to the task runner; progress returns as queued calls to _on_progress(), the
 * outcome through the success or the error callback. Success waits briefly, applies the staged
 * update and quits the application. The check button is disabled during the attempt and enabled
 * again only when it fails.
 */
#include "ui/settings/update_card.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "core/settings.h"
#include "core/task_runner.h"
#include "core/update_limits.h"
#include "core/updater.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

constexpr int RESTART_DELAY_MS = 900;

}  // namespace

UpdateCard::UpdateCard(TaskRunner* runner, QWidget* parent)
    : SettingsCard("Software update", parent),
      _runner(runner),
      _updater(std::make_shared<Updater>()) {
  update_url = UPDATE_URL;
  quit_application = [] { QCoreApplication::quit(); };
  _status = new QLabel(this);
  _status->setObjectName("updateStatus");
  _status->setWordWrap(true);
  _bar = new QProgressBar(this);
  _bar->setObjectName("updateProgress");
  _bar->setTextVisible(false);
  _bar->setFixedHeight(8);
  _bar->hide();
  _check = new QPushButton("Check for Update", this);
  _check->setObjectName("checkUpdate");
  _check->setAutoDefault(false);
  column()->addWidget(_status);
  column()->addWidget(_bar);
  auto* row = new QHBoxLayout;
  row->addWidget(_check);
  row->addStretch(1);
  column()->addLayout(row);
  // Only the button is blocked in a development run; check_for_update() does not repeat this test
  // for a direct caller.
  const bool installed = _updater->is_frozen();
  _check->setEnabled(installed);
  if (!installed)
    set_status(_status, "Only available in the installed build, not this dev run.", Tone::muted);
  connect(_check, &QPushButton::clicked, this, &UpdateCard::check_for_update);
}

UpdateCard::~UpdateCard() = default;

void UpdateCard::check_for_update() {
  if (_runner == nullptr) {
    set_status(_status, "No background task runner available here.", Tone::muted);
    return;
  }
  _check->setEnabled(false);
  // A range of 0 to 0 makes the bar show activity without a percentage until a total is known.
  _bar->setRange(0, 0);
  _bar->show();
  set_status(_status, QString::fromUtf8("Checking for update…"), Tone::muted);
  // The job may outlive the card: progress goes through a guarded pointer checked on the
  // GUI thread, never through the card itself.
  QPointer<UpdateCard> guard(this);
  auto report = [guard](long long done, long long total) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done, total] {
          if (guard) guard->_on_progress(done, total);
        },
        Qt::QueuedConnection);
  };
  const UpdateLimits limits = update_limits(Settings::load());
  DownloadOptions options;
  options.max_bytes = limits.max_download_bytes;
  options.allow_loopback_http = allow_loopback_http;
  // The job holds the shared Updater and copies of its inputs, not the card, so it can finish
  // after the card is gone.
  _runner->submit(
      this,
      [updater = _updater, url = update_url, report, options, limits] {
        return updater->prepare_and_stage(url, report, options, limits.max_extracted_bytes);
      },
      [this](Staged staged) {
        _bar->hide();
        set_status(_status, QString::fromUtf8("Update downloaded. Restarting…"), Tone::success);
        // The pause leaves the message readable. With the card as context, the timer is dropped if
        // the card is destroyed first.
        QTimer::singleShot(RESTART_DELAY_MS, this, [this, staged] {
          try {
            staged.apply_and_restart();
          } catch (const std::exception& e) {
            staged.discard();
            _check->setEnabled(true);
            set_status(_status, "Update failed: " + to_qt(e.what()), Tone::danger);
            return;
          }
          if (quit_application) quit_application();
        });
      },
      [this](std::exception_ptr error) {
        _bar->hide();
        _check->setEnabled(true);
        set_status(_status, "Update failed: " + to_qt(error_message(error)), Tone::danger);
      });
}

void UpdateCard::_on_progress(qint64 done, qint64 total) {
  // A total of 3 GiB (3221225472 bytes) gives unit 1024 and a range of 3145728. Capping done at
  // total keeps the value inside the range.
  if (total > 0) {
    // The bar's range is an int: past 2 GiB it counts in KiB.
    const qint64 unit = total > std::numeric_limits<int>::max() ? 1024 : 1;
    _bar->setRange(0, static_cast<int>(total / unit));
    _bar->setValue(static_cast<int>(std::min(done, total) / unit));
  } else {
    _bar->setRange(0, 0);
  }
  set_status(_status, to_qt("Downloading update… " + format_grouped_int(done / 1024) + " KB"),
             Tone::muted);
}

}  // namespace kova
