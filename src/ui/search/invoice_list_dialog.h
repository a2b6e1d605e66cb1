#pragma once
// The saved invoices of one series (sale or return): search by number or party, open one,
// reprint one to the thermal printer, delete one (with the permission).
#include <functional>
#include <string>

#include "ui/search/search_dialog.h"

namespace kova {

class Repository;

class InvoiceListDialog : public SearchDialog {
  Q_OBJECT
 public:
  InvoiceListDialog(Repository& repo, TaskRunner& runner, const std::string& tx = "sale",
                    QWidget* parent = nullptr);

  // Set by the sale screen: fetches the invoice and prints it on the thermal printer. The
  // second value is the sale type to assume when the invoice carries none. Without it a
  // reprint does nothing.
  std::function<void(long long number, const std::string& saletype)> reprint;

  QPushButton* delete_button() const { return _delete; }
  void reprint_row(int row);
  void delete_current();

 protected:
  SearchJob search(const std::string& term) override;
  std::vector<SearchCell> row_cells(const Json& row) const override;
  void extra_buttons(QHBoxLayout* layout) override;
  void row_added(int row) override;
  void pick() override;

 private:
  Repository& _repo;
  std::string _tx;
  bool _may_edit = false;
  bool _may_delete = false;
  QPushButton* _delete = nullptr;
};

inline constexpr const char* NO_EDIT_PERMISSION = "You do not have permission to edit invoices.";

}  // namespace kova
