// The full product pull: rows go into a stage table with its own indexes, and the stage
// replaces the live table in one short rename transaction, so searches keep answering
// from the old catalogue until the new one is complete.
#include "core/cache.h"
#include "core/cache_schema.h"
#include "core/cache_values.h"
#include "core/product_search.h"
#include "core/sqlite_db.h"

namespace kova {

namespace cv = cache_values;

namespace {
Json _member(const Json& row, const char* key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  return it == row.end() ? Json() : *it;
}
}  // namespace

bool Cache::begin_product_stage() {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  _drop_old_products_locked();
  if (!_drop_product_tables_locked("products_stage")) return false;
  _staged_rows = 0;
  return cache_schema::create_product_table(*_db, "products_stage", cache_schema::other_prefix(_index_prefix));
}

int Cache::stage_products(const Json& rows) {
  if (!rows.is_array()) return 0;
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return 0;
  SqliteTransaction tx(*_db);
  if (!tx.ok()) _fail("product stage write");
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO products_stage(prod_id, code, name, blob, payload) VALUES(?, ?, ?, ?, ?)");
  auto fts = _db->prepare("INSERT OR REPLACE INTO products_stage_fts(rowid, blob, code) VALUES(?, ?, ?)");
  for (const Json& row : rows) {
    const std::int64_t id = cv::to_int(cv::first_of(row, {"prod_id", "id"}));
    const std::string code = cv::to_text(_member(row, "code"));
    const Json name = _member(row, "name");
    const std::string blob = cv::blob({name, _member(row, "urdu_name")});
    st.reset();
    st.bind(1, id).bind(2, code).bind(3, cv::to_text(name)).bind(4, blob).bind(5, cv::dump(row));
    fts.reset();
    fts.bind(1, id).bind(2, blob).bind(3, code);
    if (!st.run() || !fts.run()) _fail("product stage write");
  }
  if (!tx.commit()) _fail("product stage write");
  _staged_rows += static_cast<std::int64_t>(rows.size());
  return static_cast<int>(rows.size());
}

bool Cache::commit_product_stage() {
  {
    std::lock_guard<std::recursive_mutex> g(_lock);
    if (!is_open()) return false;
    SqliteTransaction tx(*_db);
    if (!tx.ok() || !_db->exec("ALTER TABLE products RENAME TO products_old;"
                               "ALTER TABLE products_fts RENAME TO products_old_fts;"
                               "ALTER TABLE products_stage RENAME TO products;"
                               "ALTER TABLE products_stage_fts RENAME TO products_fts;"))
      _fail("product swap");
    if (!tx.commit()) _fail("product swap");
    _index_prefix = cache_schema::other_prefix(_index_prefix);
    _search_memo->replaced(_staged_rows);
  }
  // The replaced catalogue goes in two steps so a waiting search can slip in between.
  for (const char* table : {"products_old_fts", "products_old"}) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    if (_db) _drop_product_table_locked(table);
  }
  return true;
}

void Cache::discard_product_stage() {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return;
  _drop_product_tables_locked("products_stage");
}

}  // namespace kova
