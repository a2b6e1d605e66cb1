/*
 * Lays out the form, steers the keyboard through it and checks the name. Enter leads from name to
 * address to phone, and from there to submit, which the Save button also calls. submit is where
 * the form is accepted: it refuses a blank name, and otherwise copies the trimmed texts into the
 * public strings before closing, so the caller can read them afterwards.
 */
#include "ui/search/new_customer_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace kova {
namespace {

// Adds a caption and its text box as one tight group, and returns the box for the caller to name
// and connect. The widgets belong to `parent`, and the inner layout is handed over to `stack`.
QLineEdit* field(QVBoxLayout* stack, QWidget* parent, const char* caption,
                 const char* placeholder) {
  auto* box = new QVBoxLayout;
  box->setSpacing(4);
  auto* label = new QLabel(caption, parent);
  label->setObjectName("fieldLabel");
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(placeholder);
  box->addWidget(label);
  box->addWidget(edit);
  stack->addLayout(box);
  return edit;
}

}  // namespace

NewCustomerDialog::NewCustomerDialog(QWidget* parent, const QString& start_name) : QDialog(parent) {
  setWindowTitle("New customer");
  setModal(true);
  // Drops the question-mark button from the title bar and keeps the other flags. Changing flags
  // hides a visible window, so this belongs before the dialog is shown.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedWidth(380);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(18, 16, 18, 14);
  stack->setSpacing(8);
  auto* heading = new QLabel("New customer", this);
  heading->setObjectName("h2");
  auto* hint = new QLabel("Name is required. Address and phone can be left blank.", this);
  hint->setObjectName("muted");
  hint->setWordWrap(true);
  stack->addWidget(heading);
  stack->addWidget(hint);
  name_box = field(stack, this, "NAME", "Customer name");
  name_box->setObjectName("newCustomerName");
  name_box->setText(start_name);
  address_box = field(stack, this, "ADDRESS", "Address");
  address_box->setObjectName("newCustomerAddress");
  phone_box = field(stack, this, "PHONE", "03xxxxxxxxx");
  phone_box->setObjectName("newCustomerPhone");
  phone_box->setMaxLength(15);
  error_line = new QLabel(this);
  error_line->setObjectName("newCustomerError");
  error_line->setStyleSheet("color: #C4271B; font-size: 12px;");
  error_line->setWordWrap(true);
  // Reserves the height of a line while there is no error, so that a short message does not push
  // the buttons down.
  error_line->setMinimumHeight(16);
  stack->addWidget(error_line);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton("Cancel", this);
  // Keeps Save as the default button even while Cancel has the focus.
  cancel->setAutoDefault(false);
  auto* save = new QPushButton("Save", this);
  save->setObjectName("primary");
  save->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  stack->addLayout(buttons);

  // Only these two boxes are filtered; Enter in the phone box arrives through returnPressed
  // instead.
  name_box->installEventFilter(this);
  address_box->installEventFilter(this);
  connect(phone_box, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, [this] { submit(); });
  name_box->setFocus(Qt::OtherFocusReason);
  // A name carried over from the caller is selected, so typing replaces it.
  if (!start_name.isEmpty()) name_box->selectAll();
}

bool NewCustomerDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter walks to the next box; the form is saved only from the phone box or Save.
  if (event->type() == QEvent::KeyPress && (watched == name_box || watched == address_box)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Return is the main key and Key_Enter the one on the keypad. Returning true swallows the
    // key, which would otherwise go on to the dialog and press its default button, Save.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      (watched == name_box ? address_box : phone_box)->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void NewCustomerDialog::submit() {
  // A name of spaces only trims to nothing and is refused. The three result strings are written
  // after this check, so a refused attempt leaves them as they were.
  const QString typed = name_box->text().trimmed();
  if (typed.isEmpty()) {
    error_line->setText("Enter the customer name.");
    name_box->setFocus(Qt::OtherFocusReason);
    return;
  }
  name = to_std(typed);
  address = to_std(address_box->text().trimmed());
  phone = to_std(phone_box->text().trimmed());
  accept();
}

}  // namespace kova
