#include "ui/login_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "api/api_client.h"
#include "api/errors.h"
#include "core/session_cache.h"
#include "rules/num.h"
#include "ui/choice_box.h"
#include "ui/login_texts.h"
#include "ui/qt_text.h"
#include "ui/settings/open_settings.h"
#include "ui/theme.h"

namespace kova {
namespace {

const char* const PLACEHOLDER = "#8A94A6";
// The form keeps a readable width and height however large the window becomes.
constexpr int FORM_MAX_WIDTH = 440;
constexpr int FORM_MAX_HEIGHT = 560;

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
  return id == it->end() ? 0 : _int(*id);
}

std::shared_ptr<ApiClient> default_client(const Settings& s) {
  auto client = std::make_shared<ApiClient>(
      s.server_url(), static_cast<double>(s.get_int("connect_timeout", 5)),
      static_cast<double>(s.get_int("request_timeout", 20)), s.get_bool("verify_ssl", true));
  client->set_offline_login_store(std::make_shared<SessionCache>());
  return client;
}

}  // namespace

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
  open_settings = [](QWidget* owner) { return kova::open_settings(owner); };
  make_client = default_client;
  show_warning = [](QWidget* over, const QString& title, const QString& text) {
    QMessageBox::warning(over, title, text);
  };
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
      "QFrame#brandPanel { background: qlineargradient(x1:0, y1:0, x2:0.6, y2:1, stop:0 #0A84FF, "
      "stop:1 #0059B8); }"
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

  auto* panel = new QFrame(this);
  panel->setObjectName("formPanel");
  panel->setStyleSheet(
      QString(
          "QFrame#formPanel { background: %1; } QWidget#formColumn { background: transparent; }")
          .arg(theme::SURFACE));
  // The form fills the panel up to its largest size, then stays centred in it.
  auto* centring = new QGridLayout(panel);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->setSpacing(0);
  auto* form = new QWidget(panel);
  form->setObjectName("formColumn");
  form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  form->setMaximumSize(FORM_MAX_WIDTH + 80, FORM_MAX_HEIGHT);
  for (int i : {0, 2}) {
    centring->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, i);
    centring->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), i, 1);
    centring->setColumnStretch(i, 1);
    centring->setRowStretch(i, 1);
  }
  centring->addWidget(form, 1, 1);
  centring->setColumnStretch(1, 1000);
  centring->setRowStretch(1, 1000);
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
  _branch = new ChoiceBox(form);
  _branch->setObjectName("branch");
  _branch_holder = field("BRANCH", _branch, form);
  _branch_holder->layout()->setContentsMargins(0, 12, 0, 0);
  _branch_holder->hide();
  right->addWidget(_branch_holder);
  _counter = new ChoiceBox(form);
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
  row->addWidget(panel, 1);
  // A plain list under the box with every entry in sight, up to 8 (the style's own
  // pop-up, and the list's padding, which the pop-up's height leaves out, cut it to one
  // and a bit).
  for (QComboBox* combo : {_branch, _counter}) {
    combo->setStyleSheet("QComboBox { combobox-popup: 0; }");
    combo->setMaxVisibleItems(8);
  }
  for (QLineEdit* edit : {_user, _password}) {
    _quiet_placeholder(edit);
    edit->installEventFilter(this);
  }

  _fit();
  // Enter in the user name box only moves on; the dialog's default button must not see it
  // (the event filter above).
  connect(_password, &QLineEdit::returnPressed, this, &LoginDialog::attempt);
  connect(_sign_in, &QPushButton::clicked, this, &LoginDialog::attempt);
  connect(_gear, &QPushButton::clicked, this, &LoginDialog::_on_gear);
  _set_status("", false);
}

void LoginDialog::_fit() {
  // Never smaller than 620 x 420, nor than the form needs with the choice fields shown.
  // (Activating the layout may already grow the window: note where it was first.)
  const QPoint centre = frameGeometry().center();
  const QSize before = size();
  layout()->activate();
  QSize least = QSize(620, 420).expandedTo(layout()->minimumSize());
  // Word-wrapped texts (the status line) need height for the width they get.
  if (layout()->hasHeightForWidth())
    least.setHeight(std::max(least.height(), layout()->totalHeightForWidth(width())));
  setMinimumSize(least);
  if (isMaximized() || isFullScreen()) return;
  resize(size().expandedTo(least));
  if (!isVisible() || size() == before) return;
  // A window that grows stays centred where it was, and on its screen.
  QRect frame = frameGeometry();
  frame.moveCenter(centre);
  if (QScreen* screen = QGuiApplication::screenAt(centre)) {
    const QRect area = screen->availableGeometry();
    frame.moveLeft(std::clamp(frame.left(), area.left(),
                              std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(),
                             std::max(area.top(), area.bottom() - frame.height() + 1)));
  }
  move(frame.topLeft());
}

// Placeholders in a quiet grey, so they never read as typed text. The style sheet sets
// the boxes' palette when it polishes them, so the colour is put back after each polish.
void LoginDialog::_quiet_placeholder(QLineEdit* edit) {
  QPalette palette = edit->palette();
  if (palette.color(QPalette::PlaceholderText) == QColor(PLACEHOLDER)) return;
  palette.setColor(QPalette::PlaceholderText, QColor(PLACEHOLDER));
  edit->setPalette(palette);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == _user || watched == _password) &&
      (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
       event->type() == QEvent::PaletteChange))
    _quiet_placeholder(static_cast<QLineEdit*>(watched));
  if (watched == _user && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      _password->setFocus();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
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
  _status->setToolTip(QString());
  _status->setProperty("tone", success ? "success" : "danger");
  _status->setStyleSheet(
      QString("color: %1; font-size: 12px;").arg(success ? theme::SUCCESS : theme::DANGER));
  _fit();  // a long message takes the room it needs, never the fields' room
}

void LoginDialog::_set_busy(bool busy) {
  _busy = busy;
  for (QWidget* w :
       std::initializer_list<QWidget*>{_sign_in, _gear, _user, _password, _branch, _counter})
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
  const Json signed_in = session.is_object() ? session : Json::object();
  if (_client && _client->offline_login() && offline_check) {
    const QString problem = offline_check(signed_in);
    if (!problem.isEmpty()) {
      // Both facts, over the dialog, which keeps what was typed for the next try.
      const std::string cause = _client->offline_cause();
      _set_status(offline_refused_status(), false);
      _status->setToolTip(cause.empty() ? QString() : "Details: " + to_qt(cause));
      if (show_warning)
        show_warning(this, "Cannot sign in offline", offline_refused_text(cause, problem));
      _password->selectAll();
      _password->setFocus();
      return;
    }
  }
  _session = signed_in;
  const bool remember = _remember->isChecked();
  _settings["remember_username"] = remember;
  _settings["username"] = remember ? to_std(_user->text().trimmed()) : std::string();
  _settings["branch_id"] = json_id(_session, "branch", "branch_id");
  _settings["sub_tenant_id"] = json_id(_session, "sub_tenant", "sub_tenant_id");
  _settings.save();
  // The account notice (expiry_warning) is shown by start-up in a box before the screen
  // opens; the dialog closes at once, so it is not put in the status line here.
  accept();
}

void LoginDialog::_on_failure(const std::exception_ptr& error) {
  _set_busy(false);
  try {
    std::rethrow_exception(error);
  } catch (const NeedChoiceError& choice) {
    const bool branch = choice.code() == "need_branch";
    _fill_choices(branch, choice.options());
    (branch ? _branch_holder : _counter_holder)->show();
    _fit();
    _set_status(
        branch ? "Choose a branch, then sign in again." : "Choose the counter this till works on.",
        true);
    (branch ? _branch : _counter)->setFocus();
    return;
  } catch (...) {
  }
  const LoginMessage message = describe_login_failure(error);
  _set_status(message.text, false);
  _status->setToolTip(message.details);
  _password->selectAll();
  _password->setFocus();
}

void LoginDialog::_fill_choices(bool branch, const Json& options) {
  QComboBox* combo = branch ? _branch : _counter;
  const char* label_key = branch ? "label" : "name";
  const char* id_key = branch ? "branch_id" : "sub_tenant_id";
  // The branch or counter this till signed in with last time is chosen again; a till
  // fixed at counter 2 must not silently move to counter 1.
  const Settings& stored = _settings;
  const Json saved = stored[id_key];
  long long saved_id = 0;
  if (saved.is_number())
    saved_id = saved.get<long long>();
  else if (saved.is_string())
    saved_id = QString::fromStdString(saved.get<std::string>()).toLongLong();
  combo->clear();
  if (!options.is_array()) return;
  for (const Json& option : options) {
    QString label = QString::fromUtf8("\u2014");
    if (option.is_object() && option.contains(label_key) && option[label_key].is_string() &&
        !option[label_key].get<std::string>().empty())
      label = to_qt(option[label_key].get<std::string>());
    long long id = 0;
    if (option.is_object() && option.contains(id_key)) {
      const Json& v = option[id_key];
      if (v.is_number())
        id = v.get<long long>();
      else if (v.is_string())
        id = QString::fromStdString(v.get<std::string>()).toLongLong();
    }
    combo->addItem(label, QVariant::fromValue(id));
    if (saved_id != 0 && id == saved_id) combo->setCurrentIndex(combo->count() - 1);
  }
}

QString LoginDialog::describe_error(const std::exception_ptr& error) {
  return describe_login_failure(error).text;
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
