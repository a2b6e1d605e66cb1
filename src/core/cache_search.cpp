// Product search entry points of the cache.
#include "core/cache.h"
#include "core/product_search.h"
#include "core/sqlite_db.h"

namespace kova {

std::vector<Json> Cache::search_products(const std::string& term, const std::string& field, int limit) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  return ProductSearch(*_db, _index_prefix, {}, _search_memo.get()).fast(term, field, limit);
}

std::vector<Json> Cache::search_products_plain(const std::string& term, const std::string& field,
                                               int limit) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  return ProductSearch(*_db, _index_prefix).plain(term, field, limit);
}

}  // namespace kova
