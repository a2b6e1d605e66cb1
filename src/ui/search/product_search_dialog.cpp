/*
 * Lists products priced at one rate type, on top of the shared search dialog. Two feature flags
 * are read once, in the constructor, and decide both the headers and the cells, so the two agree
 * for as long as the dialog lives. The base class asks for a job, runs it through the task runner
 * and passes each row that comes back to row_cells.
 */
#include "ui/search/product_search_dialog.h"

#include "core/cache_values.h"
#include "core/repository.h"
#include "ui/qt_text.h"

namespace kova {

ProductSearchDialog::ProductSearchDialog(Repository& repo, TaskRunner& runner,
                                         const std::string& rate_type, QWidget* parent,
                                         const QString& initial)
    : SearchDialog(runner, parent, "Find product", initial),
      _repo(repo),
      _rate_type(rate_type.empty() ? "local_sale" : rate_type),
      _show_stock(repo.has_feature("show_stock_in_sale")),
      _show_purchase(repo.has_feature("show_purchase_price_in_sale")) {
  // Cells are matched to headers by position, so a change of order or condition here must be made
  // in row_cells too.
  QStringList headers = {"Code", "Product", "Rate"};
  if (_show_purchase) headers << "Purchase";
  if (_show_stock) headers << "Stock";
  headers << "Pack"
          << "Disc %";
  build(headers, 1, QString::fromUtf8("Product name or code \xE2\x80\x94 type a few words"));
  resize(1000, 560);
}

SearchDialog::SearchJob ProductSearchDialog::search(const std::string& term) {
  // The job holds a repository pointer and its own copies of the term and rate, so it never reads
  // the dialog from the worker thread. The repository must outlive the job.
  Repository* repo = &_repo;
  return [repo, term, rate = _rate_type] { return repo->search_products(term, "both", rate, 25); };
}

std::vector<SearchCell> ProductSearchDialog::row_cells(const Json& row) const {
  namespace cv = cache_values;
  std::vector<SearchCell> cells = {{to_qt(cv::to_text(cv::member(row, "code")))},
                                   {to_qt(cv::to_text(cv::member(row, "name")))},
                                   {money(cv::member(row, "price")), true}};
  if (_show_purchase) cells.push_back({money(cv::member(row, "purchase_price")), true});
  if (_show_stock) cells.push_back({money(cv::member(row, "present_stock")), true});
  const std::string pack = cv::to_text(cv::member(row, "p_per_pack"));
  cells.push_back({pack.empty() ? QString("1") : to_qt(pack), true});
  cells.push_back({money(cv::member(row, "disc")), true});
  return cells;
}

}  // namespace kova
