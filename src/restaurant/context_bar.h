#pragma once
// The customer context of a non-dining order: name, phone, address, and for delivery and
// food-app orders the rider or the food app (with the app's own order number).
#include <QFrame>
#include <string>

#include "rules/json.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kova::restaurant {

class ContextBar : public QFrame {
  Q_OBJECT
 public:
  explicit ContextBar(QWidget* parent = nullptr);
  // Label, placeholders and read-only phone/address (credit) of the mode.
  void show_mode(const std::string& mode);
  // Lists to pick from: riders (delivery) and food apps, each a map with `id` and `name`.
  void set_choices(const Json& riders, const Json& food_apps);
  // Selects the entry with this id (the first, "none", when absent).
  void select_choice(std::int64_t id);
  std::int64_t choice_id() const;
  std::string choice_name() const;
  void clear_fields();
  // Writes the name without reporting it as typed.
  void set_name_quietly(const QString& text);

  QLabel* label() const { return _label; }
  QLineEdit* name() const { return _name; }
  QLineEdit* phone() const { return _phone; }
  QLineEdit* address() const { return _address; }
  QComboBox* picker() const { return _picker; }
  QLineEdit* app_order_no() const { return _app_order_no; }

 signals:
  void name_typed(const QString& text);
  void name_entered();
  void address_entered();
  void choice_changed();

 private:
  std::string _mode;
  Json _riders = Json::array();
  Json _apps = Json::array();
  bool _quiet = false;
  QLabel* _label;
  QLineEdit *_name, *_phone, *_address, *_app_order_no;
  QComboBox* _picker;
};

}  // namespace kova::restaurant
