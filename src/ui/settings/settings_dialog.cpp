/*
 * Puts the cards in a scrolling body, fills them from a private Settings copy, and on "Save"
 * gathers them into one SettingsFormValues that store_form() writes back to that copy. The two
 * tests read the cards the same way but leave the settings alone, so they try what is on screen,
 * saved or not. Each test runs in two steps: work on a task runner that returns an Outcome, then a
 * callback that shows it under the card's button.
 */
#include "ui/settings/settings_dialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "api/api_client.h"
#include "core/task_runner.h"
#include "ui/qt_text.h"
#include "ui/settings/behaviour_card.h"
#include "ui/settings/connection_card.h"
#include "ui/settings/connection_text.h"
#include "ui/settings/printer_card.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/test_print.h"
#include "ui/settings/till_card.h"
#include "ui/settings/update_card.h"
#include "ui/wheel_guard.h"

namespace kova {
namespace {

// Lets a connection test and a test print run side by side on the shared runner.
constexpr int BACKGROUND_THREADS = 2;

// One outcome of a background check, so a failed test never counts as the screen's own
// server being unreachable.
struct Outcome {
  // False until the work has finished without throwing; reply has meaning only when this is true,
  // error only when it is false.
  bool ok = false;
  Json reply;
  std::string error;
};

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent, TaskRunner* runner)
    : QDialog(parent), _settings(Settings::load()), _runner(runner) {
  // Creates the cards, so it must run before they are loaded. The update card takes no form values
  // and isn't loaded here.
  _build();
  const SettingsFormValues values = load_form(_settings);
  _connection->load(values, _settings.recent_servers());
  _till->load(values);
  _behaviour->load(values);
  _printer->load(values);
  _fit();
}

void SettingsDialog::_build() {
  setWindowTitle("Terminal settings");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName("settingsScroll");
  _scroll->setFrameShape(QFrame::NoFrame);
  // The body follows the width of the view. With the horizontal bar off, content wider than that
  // would be cut, which is why long labels have to wrap.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(_scroll);
  body->setObjectName("settingsBody");
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(22, 20, 22, 16);
  column->setSpacing(14);
  auto* heading = new QLabel("Terminal settings", body);
  heading->setObjectName("h2");
  column->addWidget(heading);
  _connection = new ConnectionCard(body);
  _till = new TillCard(body);
  _behaviour = new BehaviourCard(body);
  _printer = new PrinterCard(body);
  // Gets the runner as it was passed in, which may be null, and not the shared one from
  // _background().
  _update = new UpdateCard(_runner, body);
  for (QWidget* card :
       std::initializer_list<QWidget*>{_connection, _till, _behaviour, _printer, _update}) {
    column->addWidget(card);
  }
  _status = new QLabel(body);
  _status->setObjectName("settingsStatus");
  _status->setWordWrap(true);
  column->addWidget(_status);
  column->addStretch(1);
  _scroll->setWidget(body);
  guard_wheel(body);
  outer->addWidget(_scroll, 1);

  auto* footer = new QFrame(this);
  footer->setObjectName("settingsFooter");
  auto* buttons = new QHBoxLayout(footer);
  buttons->setContentsMargins(22, 10, 22, 14);
  buttons->addStretch(1);
  auto* cancel = new QPushButton("Cancel", footer);
  cancel->setObjectName("cancel");
  // Leaves Enter to "Save", the default button.
  cancel->setAutoDefault(false);
  auto* save_button = new QPushButton("Save", footer);
  save_button->setObjectName("primary");
  save_button->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(save_button);
  outer->addWidget(footer);

  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_button, &QPushButton::clicked, this, &SettingsDialog::save);
  connect(_connection->test_button(), &QPushButton::clicked, this,
          &SettingsDialog::test_connection);
  connect(_printer->test_button(), &QPushButton::clicked, this, &SettingsDialog::test_print);
}

void SettingsDialog::_fit() {
  setMinimumWidth(560);
  int height = 680;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Nine tenths of the free screen height is the limit: with 700 px free the dialog opens 630
    // high, with 1000 px it keeps its 680. The same limit is set as the maximum, so the footer
    // stays within reach.
    const int most = static_cast<int>(screen->availableGeometry().height() * 0.9);
    height = std::min(height, most);
    setMaximumHeight(most);
  }
  resize(580, height);
}

void SettingsDialog::_set_status(const QString& text, Tone tone) {
  set_status(_status, text, tone);
}

void SettingsDialog::_show_result(QLabel* result, const QString& text, Tone tone) {
  set_status(result, text, tone);
  // The cards create their result labels hidden, so the first message has to reveal them.
  result->setVisible(true);
}

TaskRunner* SettingsDialog::_background() {
  // A runner that was passed in wins. Otherwise one is made on first use with the application
  // object as its parent, so that object must exist by then.
  if (_runner != nullptr) return _runner;
  // Shared by every dialog opened without a runner; it lives as long as the application,
  // so closing a dialog never waits for a check still in flight.
  static TaskRunner* shared = new TaskRunner(BACKGROUND_THREADS, QCoreApplication::instance());
  return shared;
}

void SettingsDialog::save() {
  // Starts from fresh values on each call and takes every editable card, since store_form() writes
  // all the fields: a card left out would have its settings overwritten with defaults.
  SettingsFormValues values;
  _connection->store(values);
  _till->store(values);
  _behaviour->store(values);
  _printer->store(values);
  store_form(values, _settings);
  // On failure the dialog stays open with the entries intact, so the user can press "Save" again.
  // The private copy already holds the new values by then, but the next try fills it again from
  // the cards.
  if (!_settings.save()) {
    _set_status(
        "Could not write the settings file. Check that this user can write to the application data "
        "folder.",
        Tone::danger);
    return;
  }
  accept();
}

void SettingsDialog::test_connection() {
  SettingsFormValues values;
  _connection->store(values);
  // Normalised first, so the address shown in the message is the one contacted.
  const std::string url = normalise_server_url(values.server_url);
  // Shared ownership lets the work keep the client alive after this method has returned.
  auto client =
      std::make_shared<ApiClient>(url, static_cast<double>(values.connect_timeout),
                                  static_cast<double>(values.request_timeout), values.verify_ssl);
  QPushButton* button = _connection->test_button();
  // Off until the callback runs, so a second click can't start another test meanwhile.
  button->setEnabled(false);
  _show_result(_connection->test_result(), to_qt("Contacting " + url + " …"), Tone::muted);
  // Widgets may be used only on the GUI thread, so the work captures just the client and returns
  // plain data; everything that touches the card is left to the callback.
  _background()->submit(
      this,
      [client] {
        Outcome out;
        try {
          out.reply = client->ping();
          out.ok = true;
        } catch (...) {
          // Turned into text inside the handler, where the exception is current. No exception
          // leaves the work, so a failed test reaches the callback as an ordinary Outcome and the
          // button is enabled again.
          out.error = error_message(std::current_exception());
        }
        return out;
      },
      [this, button](Outcome out) {
        button->setEnabled(true);
        if (!out.ok) {
          _show_result(_connection->test_result(), to_qt(out.error), Tone::danger);
          return;
        }
        _show_result(_connection->test_result(), to_qt(connected_text(out.reply)), Tone::success);
      });
}

void SettingsDialog::test_print() {
  SettingsFormValues values;
  // Only the printer fields are read; the rest of the values keep their defaults and aren't used.
  _printer->store(values);
  QPushButton* button = _printer->test_button();
  button->setEnabled(false);
  _show_result(_printer->test_result(), QString::fromUtf8("Sending test receipt…"), Tone::muted);
  // The values are captured by copy, so edits made in the card while the receipt is being sent
  // don't affect it. As in the connection test, the work stays away from the widgets and reports
  // failure through the Outcome.
  _background()->submit(
      this,
      [values] {
        Outcome out;
        try {
          send_test_print(values.printer_type, values.printer_address, values.paper_width);
          out.ok = true;
        } catch (...) {
          out.error = error_message(std::current_exception());
        }
        return out;
      },
      [this, button](Outcome out) {
        button->setEnabled(true);
        if (out.ok)
          _show_result(_printer->test_result(), "Test receipt sent.", Tone::success);
        else
          _show_result(_printer->test_result(), to_qt(out.error), Tone::danger);
      });
}

}  // namespace kova
