/*
 * Builds the row of customer fields for an order and reshapes it for each mode. show_mode() sets
 * the captions and refills the picker from the lists that set_choices() stored, and set_choices()
 * calls show_mode() again, so new lists appear in the current mode at once. Typing, Return and
 * picks leave as signals, while values written through the methods here go out silently.
 */
#include "restaurant/context_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "restaurant/eliding_combo.h"
#include "restaurant/restaurant_modes.h"
#include "rules/num.h"
#include "ui/qt_text.h"

namespace kova::restaurant {

ContextBar::ContextBar(QWidget* parent) : QFrame(parent) {
  setObjectName("restaurantModeContextBar");
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(7, 5, 7, 5);
  lay->setSpacing(7);
  _label = new QLabel("Customer", this);
  _label->setMinimumWidth(80);
  _name = new QLineEdit(this);
  _name->setPlaceholderText("Customer name");
  _phone = new QLineEdit(this);
  _phone->setPlaceholderText("Phone");
  _phone->setMaximumWidth(180);
  _address = new QLineEdit(this);
  _address->setPlaceholderText("Address");
  _picker = new ElidingCombo(this);
  _picker->setObjectName("restaurantContextPicker");
  _picker->setMinimumContentsLength(12);
  _app_order_no = new QLineEdit(this);
  _app_order_no->setObjectName("restaurantAppOrderNo");
  _app_order_no->setPlaceholderText("App order #");
  _app_order_no->setMaximumWidth(140);
  lay->addWidget(_label);
  lay->addWidget(_name, 2);
  lay->addWidget(_phone);
  lay->addWidget(_address, 3);
  lay->addWidget(_picker);
  lay->addWidget(_app_order_no);
  _picker->hide();
  _app_order_no->hide();

  // textEdited follows the user's edits and not setText(), and _quiet mutes the report as well
  // while clear_fields() or set_name_quietly() writes.
  connect(_name, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (!_quiet) emit name_typed(t);
  });
  connect(_name, &QLineEdit::returnPressed, this, &ContextBar::name_entered);
  connect(_phone, &QLineEdit::returnPressed, this, [this] { _address->setFocus(); });
  connect(_address, &QLineEdit::returnPressed, this, &ContextBar::address_entered);
  // activated comes from a pick by the user, so select_choice() and clear_fields() change the
  // index without a choice_changed().
  connect(_picker, qOverload<int>(&QComboBox::activated), this, [this] { emit choice_changed(); });
}

void ContextBar::show_mode(const std::string& mode) {
  _mode = mode;
  const ModeInfo* m = mode_info(mode);
  // A mode without an entry keeps the current captions and picker.
  if (!m) return;
  _label->setText(m->button_text);
  _name->setPlaceholderText(m->name_placeholder);
  _phone->setPlaceholderText(m->phone_placeholder);
  _address->setPlaceholderText(m->address_placeholder);
  const bool credit = mode == "credit";
  _phone->setReadOnly(credit);
  _address->setReadOnly(credit);
  // Clearing and refilling move the current index, so signals stay blocked until the list is
  // complete. The earlier pick is lost, and the caller restores it with select_choice().
  _picker->blockSignals(true);
  _picker->clear();
  const Json* list = nullptr;
  if (mode == "delivery") {
    // Id 0 stands for no choice; choice_name() relies on it.
    _picker->addItem("Select rider", 0);
    list = &_riders;
  } else if (mode == "foodapp") {
    _picker->addItem("Select food app", 0);
    list = &_apps;
  }
  if (list) {
    for (const Json& row : *list)
      _picker->addItem(to_qt(row.value("name", std::string())),
                       static_cast<qlonglong>(_int(row["id"])));
  }
  _picker->blockSignals(false);
  _picker->setVisible(list != nullptr);
  _app_order_no->setVisible(mode == "foodapp");
}

void ContextBar::set_choices(const Json& riders, const Json& food_apps) {
  _riders = riders.is_array() ? riders : Json::array();
  _apps = food_apps.is_array() ? food_apps : Json::array();
  show_mode(_mode);
}

void ContextBar::select_choice(std::int64_t id) {
  // The id must have the type show_mode() stored, qlonglong, for the lookup to compare like with
  // like.
  const int index = _picker->findData(static_cast<qlonglong>(id));
  _picker->setCurrentIndex(index >= 0 ? index : 0);
}

// An empty picker has no current data, which reads as 0.
std::int64_t ContextBar::choice_id() const { return _picker->currentData().toLongLong(); }

std::string ContextBar::choice_name() const {
  return choice_id() > 0 ? to_std(_picker->currentText()) : "";
}

void ContextBar::clear_fields() {
  _quiet = true;
  _name->clear();
  _phone->clear();
  _address->clear();
  _app_order_no->clear();
  _picker->setCurrentIndex(0);
  _quiet = false;
}

void ContextBar::set_name_quietly(const QString& text) {
  _quiet = true;
  _name->setText(text);
  _quiet = false;
}

}  // namespace kova::restaurant
