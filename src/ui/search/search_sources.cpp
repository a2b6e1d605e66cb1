/*
 * Wraps two repository searches as functions a picker can run on a worker thread. Each holds a
 * plain pointer to the repository, which must therefore outlive the picker and its running jobs.
 */
#include "ui/search/search_sources.h"

#include "core/cache_values.h"
#include "core/repository.h"

namespace kova {

SearchSource customer_search(Repository& repo, std::int64_t area_id, int limit) {
  Repository* r = &repo;
  return [r, area_id, limit](const std::string& term) {
    namespace cv = cache_values;
    SearchAnswer answer;
    const Json rows = r->search_customers(term, area_id, limit);
    if (!rows.is_array()) return answer;
    // A name of blanks counts as missing. The filter runs after the limit was applied, so fewer
    // rows than the limit may remain.
    for (const Json& row : rows)
      if (!cv::trim(cv::to_text(cv::member(row, "name"))).empty()) answer.rows.push_back(row);
    return answer;
  };
}

SearchSource product_search(Repository& repo, const std::string& rate_type, int limit) {
  Repository* r = &repo;
  const std::string rate = rate_type.empty() ? "local_sale" : rate_type;
  return [r, rate, limit](const std::string& term) -> SearchAnswer {
    return r->search_products(term, "both", rate, limit);
  };
}

}  // namespace kova
