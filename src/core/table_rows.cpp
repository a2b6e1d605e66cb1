#include "core/table_rows.h"

#include <cstdint>

#include "core/cache_values.h"
#include "core/sqlite_db.h"

namespace kova {

std::vector<Json> read_table_rows(SqliteDb& db) {
  auto st = db.prepare(
      "SELECT t_id, name, status, invoice, local_ref, payload FROM restaurant_tables ORDER BY "
      "t_id");
  std::vector<Json> out;
  while (st.step()) {
    Json row = cache_values::parse_object(st.text(5));
    const std::int64_t id = st.int64(0);
    row["id"] = id;
    row["t_id"] = id;
    row["table_id"] = id;
    row["name"] = st.text(1);
    row["status"] = st.int64(2);
    row["invoice"] = st.int64(3);
    row["local_ref"] = st.text(4);
    out.push_back(std::move(row));
  }
  if (st.failed()) return {};
  return out;
}

}  // namespace kova
