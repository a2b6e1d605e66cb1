// Product search entry points of the cache.
#include <chrono>
#include <thread>

#include "core/cache.h"
#include "core/product_search.h"
#include "core/sqlite_db.h"

namespace kova {

std::vector<Json> Cache::search_products(const std::string& term, const std::string& field, int limit) const {
  _searches_waiting.fetch_add(1);
  std::lock_guard<std::recursive_mutex> g(_lock);
  _searches_waiting.fetch_sub(1);
  if (!is_open()) return {};
  return ProductSearch(*_db, _index_prefix, {}, _search_memo.get()).fast(term, field, limit);
}

std::vector<Json> Cache::search_products_plain(const std::string& term, const std::string& field,
                                               int limit) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  return ProductSearch(*_db, _index_prefix).plain(term, field, limit);
}

void Cache::_let_searches_in() const {
  for (int i = 0; i < 20 && _searches_waiting.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace kova
