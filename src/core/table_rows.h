#pragma once
// The dining tables as the catalogue file and the restaurant store both keep them (one
// `restaurant_tables` table), read into the rows the screens use.
#include <vector>

#include "rules/json.h"

namespace kova {

class SqliteDb;

// Every table by id, each row the stored payload with `id`/`t_id`/`table_id`, `name`,
// `status`, `invoice` and `local_ref` from its columns; empty when the read fails.
std::vector<Json> read_table_rows(SqliteDb& db);

}  // namespace kova
