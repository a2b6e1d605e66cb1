#pragma once
// The form for a new account customer: name (required), address and phone. It sends
// nothing; the sale screen creates the customer with the three values.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

namespace kova {

class NewCustomerDialog : public QDialog {
  Q_OBJECT
 public:
  explicit NewCustomerDialog(QWidget* parent = nullptr, const QString& name = {});

  // Valid after the form was accepted, each trimmed.
  std::string name;
  std::string address;
  std::string phone;

  QLineEdit* name_box = nullptr;
  QLineEdit* address_box = nullptr;
  QLineEdit* phone_box = nullptr;
  QLabel* error_line = nullptr;

  void submit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kova
