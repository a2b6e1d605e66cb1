#pragma once
// Builds a return from an earlier sale: pick the sale invoice, tick the lines coming back
// and lower their quantities for a partial return. Each line keeps the sold line's rate,
// discounts and taxes.
#include <QDialog>
#include <vector>

#include "rules/json.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kova {

class Repository;
class TaskRunner;

class ReturnPickerDialog : public QDialog {
  Q_OBJECT
 public:
  ReturnPickerDialog(Repository& repo, TaskRunner& runner, QWidget* parent = nullptr);

  // Valid after the dialog was accepted.
  long long invoice_no = 0;
  // Copies of the sold items with `return_qty` (units coming back), in table order.
  Json lines = Json::array();

  QLabel* invoice_label = nullptr;
  QPushButton* find_button = nullptr;
  QTableWidget* table = nullptr;
  QLabel* status_line = nullptr;
  QPushButton* add_button = nullptr;

  // Opens the saved-invoice list and loads the chosen sale.
  void find_invoice();
  // Loads sale `number` (what choosing it in the list does).
  void load_invoice(long long number);
  void set_all(bool ticked);
  void set_return_qty(int row, double qty);
  void set_ticked(int row, bool ticked);
  // The figures after every change: the line amounts, the total and the button.
  void recompute();
  void add_to_return();

 private:
  void _show(long long number, const Json& invoice);
  double _return_qty(int row) const;
  bool _ticked(int row) const;
  QCheckBox* _tick(int row) const;

  Repository& _repo;
  TaskRunner& _runner;
  long long _loaded_no = 0;
  long long _asked = 0;  // the newest invoice load: only its answer fills the table
  std::vector<Json> _items;
};

}  // namespace kova
