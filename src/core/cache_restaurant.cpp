// The dining tables as the catalogue sync brought them.
#include "core/cache.h"
#include "core/sqlite_db.h"
#include "core/table_rows.h"

namespace kova {

std::vector<Json> Cache::restaurant_tables() const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  return read_table_rows(*_db);
}

}  // namespace kova
