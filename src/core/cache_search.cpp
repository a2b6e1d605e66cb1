// Product search entry points of the cache: each runs on a reading connection inside one
// snapshot, so it never waits for the sync and never sees a catalogue half replaced.
#include "core/cache.h"
#include "core/cache_readers.h"
#include "core/cache_schema.h"
#include "core/product_search.h"
#include "core/sqlite_db.h"

namespace kova {

std::vector<Json> Cache::search_products(const std::string& term, const std::string& field,
                                         int limit) const {
  return read_snapshot<std::vector<Json>>(_reader_pool(), [&](SqliteDb& db) {
    return ProductSearch(db, cache_schema::live_prefix(db), {}, _search_memo.get())
        .with_term_ranges(cache_schema::has_end_markers(db) && cache_schema::has_term_list(db))
        .with_name_order(cache_schema::has_name_order(db))
        .fast(term, field, limit);
  });
}

std::vector<Json> Cache::search_products_plain(const std::string& term, const std::string& field,
                                               int limit) const {
  return read_snapshot<std::vector<Json>>(_reader_pool(), [&](SqliteDb& db) {
    return ProductSearch(db, cache_schema::live_prefix(db)).plain(term, field, limit);
  });
}

}  // namespace kova
