/*
 * Gives SearchDialog what it needs to find customers: the headers, a job that queries the
 * repository for the typed term within the area, and the conversion of each result row into cells.
 */
#include "ui/search/customer_search_dialog.h"

#include "core/cache_values.h"
#include "core/repository.h"
#include "ui/qt_text.h"

namespace kova {

CustomerSearchDialog::CustomerSearchDialog(Repository& repo, TaskRunner& runner,
                                           std::int64_t area_id, QWidget* parent,
                                           const QString& initial)
    : SearchDialog(runner, parent, "Find customer", initial), _repo(repo), _area_id(area_id) {
  build({"Name", "Balance", "Mobile", "Type", "Address"}, 0, "Customer name or mobile");
}

SearchDialog::SearchJob CustomerSearchDialog::search(const std::string& term) {
  // The job holds the repository pointer and copies of the term and area, but not the dialog, so
  // the repository must outlive any job still running.
  Repository* repo = &_repo;
  return [repo, term, area = _area_id] { return repo->search_customers(term, area, 25); };
}

std::vector<SearchCell> CustomerSearchDialog::row_cells(const Json& row) const {
  namespace cv = cache_values;
  // The cells must stay in the order of the headers passed to build.
  return {{to_qt(cv::to_text(cv::member(row, "name")))},
          {money(cv::member(row, "balance")), true},
          {to_qt(cv::to_text(cv::member(row, "mobile")))},
          {to_qt(cv::to_text(cv::member(row, "type_c")))},
          {to_qt(cv::to_text(cv::member(row, "address")))}};
}

}  // namespace kova
