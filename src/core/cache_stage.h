#pragma once
// The product pull in progress: its insert statement, prepared once for all its pages.
#include <cstdint>

#include "core/sqlite_db.h"

namespace kova {

struct ProductStageWriter {
  explicit ProductStageWriter(SqliteDb& db)
      : insert(
            db.prepare("INSERT OR REPLACE INTO products_stage(prod_id, code, name, blob, payload) "
                       "VALUES(?, ?, ?, ?, ?)")) {}
  SqliteStmt insert;
};

}  // namespace kova
