/*
 * Builds the form rows for the server address, the time-outs and the certificate check, and copies
 * them from and to SettingsFormValues. load() fills the widgets; store() only reads them, so the
 * dialog can call it for a connection test as well as for a save. The test button and its result
 * label are created here, but the dialog reaches them through the accessors to handle the click
 * and show the outcome.
 */
#include "ui/settings/connection_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "ui/qt_text.h"

namespace kova {
namespace {

// The range does the validating: QSpinBox clamps what setValue() is given, so 400 in a box of 5 to
// 300 becomes 300 and value() can't leave the range.
QSpinBox* seconds_box(int low, int high, const char* name, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(low, high);
  box->setSuffix("  sec");
  box->setMaximumWidth(140);
  return box;
}

}  // namespace

ConnectionCard::ConnectionCard(QWidget* parent) : SettingsCard("Connection", parent) {
  _server = new QComboBox(this);
  _server->setObjectName("serverUrl");
  _server->setEditable(true);
  // Otherwise Enter in the field would add the typed text to the list of recent servers.
  _server->setInsertPolicy(QComboBox::NoInsert);
  _server->setToolTip(QString::fromUtf8("127.0.0.1:8000 · 192.168.1.50:8000 · pos.yourshop.com"));
  _server->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _test = new QPushButton("Test", this);
  _test->setObjectName("testConnection");
  // Push buttons in a dialog are auto-default unless told otherwise, so Enter could press this one
  // instead of the dialog's default button.
  _test->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(_server, 1);
  row->addWidget(_test);
  form()->addRow("Server address", row);
  _result = new QLabel(this);
  _result->setObjectName("connectionResult");
  _result->setWordWrap(true);
  // Wraps within the card's width instead of widening the page.
  _result->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Stays hidden, taking no space, until there is an outcome to show.
  _result->setVisible(false);
  form()->addRow("", _result);
  _connect = seconds_box(1, 60, "connectTimeout", this);
  _request = seconds_box(5, 300, "requestTimeout", this);
  form()->addRow("Connect timeout", _connect);
  form()->addRow("Request timeout", _request);
  _verify = new QCheckBox("Verify HTTPS certificate", this);
  _verify->setObjectName("verifySsl");
  form()->addRow("", _verify);
}

void ConnectionCard::load(const SettingsFormValues& values,
                          const std::vector<std::string>& recent_servers) {
  _server->clear();
  for (const auto& url : recent_servers) _server->addItem(to_qt(url));
  // Must come after the list is filled: clear() empties the edit field and the first item added
  // becomes the current text.
  _server->setEditText(to_qt(values.server_url));
  _connect->setValue(values.connect_timeout);
  _request->setValue(values.request_timeout);
  _verify->setChecked(values.verify_ssl);
}

void ConnectionCard::store(SettingsFormValues& values) const {
  values.server_url = to_std(_server->currentText());
  values.connect_timeout = _connect->value();
  values.request_timeout = _request->value();
  values.verify_ssl = _verify->isChecked();
}

}  // namespace kova
