#pragma once
// Find an account customer by name or mobile, within one sale area (0 for all).
#include <cstdint>

#include "ui/search/search_dialog.h"

namespace kova {

class Repository;

class CustomerSearchDialog : public SearchDialog {
  Q_OBJECT
 public:
  CustomerSearchDialog(Repository& repo, TaskRunner& runner, std::int64_t area_id = 0,
                       QWidget* parent = nullptr, const QString& initial = {});

 protected:
  SearchJob search(const std::string& term) override;
  std::vector<SearchCell> row_cells(const Json& row) const override;

 private:
  Repository& _repo;
  std::int64_t _area_id;
};

}  // namespace kova
