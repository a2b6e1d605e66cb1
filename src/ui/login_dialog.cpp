#include "ui/login_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "api/api_client.h"
#include "api/errors.h"
#include "core/session_cache.h"
#include "ui/qt_text.h"
#include "ui/theme.h"

namespace kova {
namespace {

QFrame* field(const QString& caption, QWidget* input, QWidget* parent) {
  auto* holder = new QFrame(parent);
  holder->setObjectName("fieldHolder");
  auto* box = new QVBoxLayout(holder);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(5);
  auto* label = new QLabel(caption, holder);
  label->setObjectName("fieldLabel");
  box->addWidget(label);
  // Inputs keep their full height: the window grows instead of squeezing them.
  input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  box->addWidget(input);
  return holder;
}

long long json_id(const Json& map, const char* outer, const char* inner) {
  if (!map.is_object()) return 0;
  auto it = map.find(outer);
  if (it == map.end() || !it->is_object()) return 0;
  auto id = it->find(inner);
  if (id == it->end()) return 0;
  if (id->is_number()) return id->get<long long>();
  if (id->is_string()) return QString::fromStdString(id->get<std::string>()).toLongLong();
  return 0;
}

std::shared_ptr<ApiClient> default_client(const Settings& s) {
  auto client = std::make_shared<ApiClient>(s.server_url(), static_cast<double>(s.get_int("connect_timeout", 5)),
                                            static_cast<double>(s.get_int("request_timeout", 20)),
                                            s.get_bool("verify_ssl", true));
  client->set_offline_login_store(std::make_shared<SessionCache>());
  return client;
}

bool settings_not_available(QWidget* parent) {
  QMessageBox::information(parent, "Terminal settings",
                           "Terminal settings are not available in this version yet. Edit settings.json in "
                           "the till's configuration folder to change the server address.");
  return false;
}

}  // namespace

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
  open_settings = settings_not_available;
  make_client = default_client;
  _settings = Settings::load();
  _build();
  _refresh_chrome();
  if (_settings.get_bool("remember_username", true)) {
    _remember->setChecked(true);
    _user->setText(to_qt(_settings.get_string("username")));
  }
  if (_user->text().isEmpty())
    _user->setFocus();
  else
    _password->setFocus();
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::_build() {
  setWindowTitle("KOVA");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setMinimumSize(620, 420);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    resize(std::clamp(static_cast<int>(area.width() * 0.42), 620, 780),
           std::clamp(static_cast<int>(area.height() * 0.60), 420, 520));
  }

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* brand = new QFrame(this);
  brand->setObjectName("brandPanel");
  brand->setFixedWidth(280);
  brand->setStyleSheet(
      "QFrame#brandPanel { background: qlineargradient(x1:0, y1:0, x2:0.6, y2:1, stop:0 #0A84FF, stop:1 #0059B8); }"
      "QLabel { background: transparent; }");
  auto* left = new QVBoxLayout(brand);
  left->setContentsMargins(30, 34, 30, 26);
  left->setSpacing(0);
  auto* name = new QLabel("KOVA", brand);
  name->setObjectName("brandName");
  name->setStyleSheet("color: white; font-size: 30px; font-weight: 600; letter-spacing: -0.5px;");
  auto* tagline = new QLabel("Point of Sale", brand);
  tagline->setObjectName("brandTagline");
  tagline->setStyleSheet("color: rgba(255, 255, 255, 184); font-size: 14px;");
  _badge = new QLabel(brand);
  _badge->setObjectName("terminalBadge");
  _badge->setAlignment(Qt::AlignCenter);
  _badge->setStyleSheet(
      "color: white; font-size: 13px; font-weight: 600; background: rgba(255, 255, 255, 41); "
      "border-radius: 9px; padding: 5px 11px;");
  _server_hint = new QLabel(brand);
  _server_hint->setObjectName("serverHint");
  _server_hint->setWordWrap(true);
  _server_hint->setStyleSheet("color: rgba(255, 255, 255, 158); font-size: 11px;");
  left->addWidget(name);
  left->addWidget(tagline);
  left->addStretch(1);
  auto* badge_row = new QHBoxLayout;
  badge_row->addWidget(_badge);
  badge_row->addStretch(1);
  left->addLayout(badge_row);
  left->addSpacing(8);
  left->addWidget(_server_hint);
  row->addWidget(brand);

  auto* form = new QFrame(this);
  form->setObjectName("formPanel");
  form->setStyleSheet(QString("QFrame#formPanel { background: %1; }").arg(theme::SURFACE));
  auto* right = new QVBoxLayout(form);
  right->setContentsMargins(40, 20, 40, 28);
  right->setSpacing(0);

  auto* gear_row = new QHBoxLayout;
  gear_row->addStretch(1);
  _gear = new QPushButton(QString::fromUtf8("\u2699"), form);
  _gear->setObjectName("icon");
  _gear->setToolTip("Terminal settings");
  _gear->setCursor(Qt::PointingHandCursor);
  _gear->setAutoDefault(false);
  gear_row->addWidget(_gear);
  right->addLayout(gear_row);
  right->addSpacing(10);

  auto* heading = new QLabel("Sign in", form);
  heading->setObjectName("h1");
  right->addWidget(heading);
  _subheading = new QLabel(form);
  _subheading->setObjectName("muted");
  right->addWidget(_subheading);
  right->addSpacing(22);

  _user = new QLineEdit(form);
  _user->setObjectName("username");
  _user->setPlaceholderText("Username or email");
  right->addWidget(field("USER", _user, form));
  right->addSpacing(12);
  _password = new QLineEdit(form);
  _password->setObjectName("password");
  _password->setPlaceholderText("Password");
  _password->setEchoMode(QLineEdit::Password);
  right->addWidget(field("PASSWORD", _password, form));
  // The choice fields carry their 12 px gap inside them, so while hidden they take no room.
  _branch = new QComboBox(form);
  _branch->setObjectName("branch");
  _branch_holder = field("BRANCH", _branch, form);
  _branch_holder->layout()->setContentsMargins(0, 12, 0, 0);
  _branch_holder->hide();
  right->addWidget(_branch_holder);
  _counter = new QComboBox(form);
  _counter->setObjectName("counter");
  _counter_holder = field("COUNTER", _counter, form);
  _counter_holder->layout()->setContentsMargins(0, 12, 0, 0);
  _counter_holder->hide();
  right->addWidget(_counter_holder);
  right->addSpacing(12);
  _remember = new QCheckBox("Remember user name", form);
  _remember->setObjectName("rememberUsername");
  right->addWidget(_remember);
  right->addSpacing(6);
  _status = new QLabel(form);
  _status->setObjectName("status");
  _status->setWordWrap(true);
  _status->setMinimumHeight(34);
  right->addWidget(_status);
  right->addStretch(1);
  _sign_in = new QPushButton("Sign in", form);
  _sign_in->setObjectName("primary");
  _sign_in->setMinimumHeight(42);
  _sign_in->setDefault(true);
  right->addWidget(_sign_in);
  row->addWidget(form, 1);

  _fit();
  connect(_user, &QLineEdit::returnPressed, this, [this] { _password->setFocus(); });
  connect(_password, &QLineEdit::returnPressed, this, &LoginDialog::attempt);
  connect(_sign_in, &QPushButton::clicked, this, &LoginDialog::attempt);
  connect(_gear, &QPushButton::clicked, this, &LoginDialog::_on_gear);
  _set_status("", false);
}

void LoginDialog::_fit() {
  // Never smaller than 620 x 420, nor than the form needs with the choice fields shown.
  layout()->activate();
  const QSize least = QSize(620, 420).expandedTo(layout()->minimumSize());
  setMinimumSize(least);
  resize(size().expandedTo(least));
}

void LoginDialog::_refresh_chrome() {
  const QString url = to_qt(_settings.server_url());
  QString bare = url;
  bare.remove("https://").remove("http://");
  _subheading->setText(bare);
  _server_hint->setText(url);
  const QString terminal = to_qt(_settings.get_string("terminal")).trimmed();
  _badge->setText(terminal.isEmpty() ? "Terminal not yet assigned" : "Terminal " + terminal);
}

void LoginDialog::_set_status(const QString& text, bool success) {
  _status->setText(text);
  _status->setProperty("tone", success ? "success" : "danger");
  _status->setStyleSheet(QString("color: %1; font-size: 12px;").arg(success ? theme::SUCCESS : theme::DANGER));
}

void LoginDialog::_set_busy(bool busy) {
  _busy = busy;
  for (QWidget* w : std::initializer_list<QWidget*>{_sign_in, _gear, _user, _password, _branch, _counter})
    w->setEnabled(!busy);
  _sign_in->setText(busy ? QString::fromUtf8("Signing in\u2026") : QString("Sign in"));
}

void LoginDialog::_reset_choices() {
  _branch->clear();
  _counter->clear();
  _branch_holder->hide();
  _counter_holder->hide();
}

long long LoginDialog::_choice_id(QFrame* holder, QComboBox* combo) {
  if (holder->isHidden() || combo->currentIndex() < 0) return 0;
  const QVariant data = combo->currentData();
  return data.isValid() ? data.toLongLong() : 0;
}

void LoginDialog::attempt() {
  if (_busy) return;
  const std::string username = to_std(_user->text().trimmed());
  const std::string password = to_std(_password->text());
  if (username.empty() || password.empty()) {
    _set_status("Enter your user name and password.", false);
    return;
  }
  if (!_client) {
    _client = make_client(_settings);
  } else if (_client->server_url() != _settings.server_url()) {
    _client->set_server_url(_settings.server_url());
    _reset_choices();
  }
  _set_busy(true);
  _set_status(QString::fromUtf8("Signing in\u2026"), true);
  const long long branch_id = _choice_id(_branch_holder, _branch);
  const long long counter_id = _choice_id(_counter_holder, _counter);

  // The attempt runs on a thread of its own. The thread is not owned by the dialog, so
  // closing the dialog mid-attempt neither blocks nor destroys a running thread; the
  // answer is then simply not delivered.
  struct Outcome {
    Json session;
    std::exception_ptr error;
  };
  auto outcome = std::make_shared<Outcome>();
  std::shared_ptr<ApiClient> client = _client;
  QThread* thread = QThread::create([client, username, password, branch_id, counter_id, outcome] {
    try {
      outcome->session = client->login(username, password, branch_id, counter_id, true);
    } catch (...) {
      outcome->error = std::current_exception();
    }
  });
  connect(thread, &QThread::finished, this, [this, outcome] {
    if (outcome->error)
      _on_failure(outcome->error);
    else
      _on_success(outcome->session);
  });
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

void LoginDialog::_on_success(const Json& session) {
  _set_busy(false);
  _session = session.is_object() ? session : Json::object();
  const bool remember = _remember->isChecked();
  _settings["remember_username"] = remember;
  _settings["username"] = remember ? to_std(_user->text().trimmed()) : std::string();
  _settings["branch_id"] = json_id(_session, "branch", "branch_id");
  _settings["sub_tenant_id"] = json_id(_session, "sub_tenant", "sub_tenant_id");
  _settings.save();
  const auto warning = _session.find("expiry_warning");
  if (warning != _session.end() && warning->is_string() && !warning->get<std::string>().empty())
    _set_status(to_qt(warning->get<std::string>()), false);
  accept();
}

void LoginDialog::_on_failure(const std::exception_ptr& error) {
  _set_busy(false);
  try {
    std::rethrow_exception(error);
  } catch (const NeedChoiceError& choice) {
    const bool branch = choice.code() == "need_branch";
    QComboBox* combo = branch ? _branch : _counter;
    QFrame* holder = branch ? _branch_holder : _counter_holder;
    combo->clear();
    const Json& options = choice.options();
    if (options.is_array()) {
      for (const Json& option : options) {
        const char* label_key = branch ? "label" : "name";
        const char* id_key = branch ? "branch_id" : "sub_tenant_id";
        QString label = QString::fromUtf8("\u2014");
        if (option.is_object() && option.contains(label_key) && option[label_key].is_string() &&
            !option[label_key].get<std::string>().empty())
          label = to_qt(option[label_key].get<std::string>());
        long long id = 0;
        if (option.is_object() && option.contains(id_key)) {
          const Json& v = option[id_key];
          if (v.is_number()) id = v.get<long long>();
          else if (v.is_string()) id = QString::fromStdString(v.get<std::string>()).toLongLong();
        }
        combo->addItem(label, QVariant::fromValue(id));
      }
    }
    holder->show();
    _fit();
    _set_status(branch ? "Choose a branch, then sign in again." : "Choose the counter this till works on.", true);
    combo->setFocus();
    return;
  } catch (...) {
  }
  _set_status(describe_error(error), false);
  _password->selectAll();
  _password->setFocus();
}

QString LoginDialog::describe_error(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CertificateError& e) {
    return to_qt(e.message()) + "  Check the server address in Settings.";
  } catch (const OfflineError& e) {
    return to_qt(e.message()) + "  Check the server address in Settings and that KOVA is running.";
  } catch (const ApiError& e) {
    return to_qt(e.message());
  } catch (const std::exception& e) {
    return "Unexpected error: " + QString::fromUtf8(e.what());
  } catch (...) {
    return "Unexpected error: unknown failure";
  }
}

void LoginDialog::_on_gear() {
  if (!open_settings || !open_settings(this)) return;
  const std::string old_url = _settings.server_url();
  _settings = Settings::load();
  if (_client) {
    _client->set_server_url(_settings.server_url());
    _client.reset();
  }
  // Choices belong to one server: they stay until its address changes.
  if (_settings.server_url() != old_url) {
    _reset_choices();
    _fit();
  }
  _refresh_chrome();
  _set_status("Settings saved.", true);
}

}  // namespace kova
