#pragma once
// The first window: user name and password (plus a branch or counter choice when the
// server asks), signed in on a worker thread of its own. After acceptance client() is the
// signed-in client and session() its session map.
#include <QDialog>
#include <exception>
#include <functional>
#include <memory>

#include "core/settings.h"
#include "rules/json.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kova {

class ApiClient;

class LoginDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LoginDialog(QWidget* parent = nullptr);
  ~LoginDialog() override;

  std::shared_ptr<ApiClient> client() const { return _client; }
  const Json& session() const { return _session; }
  bool busy() const { return _busy; }

  // Opens the terminal settings with this dialog as parent; true when new settings were
  // saved. Replaceable so tests can stand in for the operator.
  std::function<bool(QWidget*)> open_settings;
  // Builds the client of the first attempt; replaceable so tests can see what was built.
  std::function<std::shared_ptr<ApiClient>(const Settings&)> make_client;
  // After an offline sign-in: why this till cannot sign in offline, or empty when it can.
  // A refusal keeps the dialog open with what was typed. Unset: every offline sign-in
  // is accepted and start-up decides.
  std::function<QString(const Json& session)> offline_check;
  // Shows a warning box over the dialog (title, text); replaceable so tests see it.
  std::function<void(QWidget* parent, const QString& title, const QString& text)> show_warning;

  // The operator-readable description of a failed attempt.
  static QString describe_error(const std::exception_ptr& error);

  void attempt();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _build();
  void _fit();
  void _refresh_chrome();
  void _set_busy(bool busy);
  void _set_status(const QString& text, bool success);
  void _reset_choices();
  void _fill_choices(bool branch, const Json& options);
  void _quiet_placeholder(QLineEdit* edit);
  void _on_gear();
  void _on_success(const Json& session);
  void _on_failure(const std::exception_ptr& error);
  static long long _choice_id(QFrame* holder, QComboBox* combo);

  Settings _settings;
  std::shared_ptr<ApiClient> _client;
  Json _session = nullptr;
  bool _busy = false;

  QLabel* _badge = nullptr;
  QLabel* _server_hint = nullptr;
  QLabel* _subheading = nullptr;
  QPushButton* _gear = nullptr;
  QLineEdit* _user = nullptr;
  QLineEdit* _password = nullptr;
  QFrame* _branch_holder = nullptr;
  QComboBox* _branch = nullptr;
  QFrame* _counter_holder = nullptr;
  QComboBox* _counter = nullptr;
  QCheckBox* _remember = nullptr;
  QLabel* _status = nullptr;
  QPushButton* _sign_in = nullptr;
};

}  // namespace kova
