#pragma once
// Find a product by name or code, priced for the sale screen's rate type.
#include "ui/search/search_dialog.h"

namespace kova {

class Repository;

class ProductSearchDialog : public SearchDialog {
  Q_OBJECT
 public:
  ProductSearchDialog(Repository& repo, TaskRunner& runner,
                      const std::string& rate_type = "local_sale", QWidget* parent = nullptr,
                      const QString& initial = {});

 protected:
  SearchJob search(const std::string& term) override;
  std::vector<SearchCell> row_cells(const Json& row) const override;

 private:
  Repository& _repo;
  std::string _rate_type;
  bool _show_stock = false;
  bool _show_purchase = false;
};

}  // namespace kova
