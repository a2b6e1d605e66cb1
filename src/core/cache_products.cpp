// The full product pull: rows go into a stage table with its own indexes, and the stage
// replaces the live table in one short rename transaction, so searches keep answering
// from the old catalogue until the new one is complete.
#include <algorithm>

#include "core/cache.h"
#include "core/cache_schema.h"
#include "core/cache_values.h"
#include "core/product_search.h"
#include "core/sqlite_db.h"

namespace kova {

namespace cv = cache_values;

namespace {
constexpr size_t STAGE_BATCH_ROWS = 50;

}  // namespace

bool Cache::begin_product_stage() {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  _drop_old_products_locked();
  if (!_drop_product_tables_locked("products_stage")) return false;
  _staged_rows = 0;
  return cache_schema::create_product_table(*_db, "products_stage", cache_schema::other_prefix(_index_prefix));
}

// Rows are turned into their stored form before the lock is taken, and written in short
// transactions, so a search typed meanwhile never waits for a whole page.
int Cache::stage_products(const Json& rows) {
  if (!rows.is_array()) return 0;
  struct Staged {
    std::int64_t id;
    std::string code, name, blob, payload;
  };
  std::vector<Staged> staged;
  staged.reserve(rows.size());
  for (const Json& row : rows) {
    const Json name = cv::member(row, "name");
    staged.push_back(Staged{cv::to_int(cv::first_of(row, {"prod_id", "id"})), cv::to_text(cv::member(row, "code")),
                            cv::to_text(name), cv::blob({name, cv::member(row, "urdu_name")}), cv::dump(row)});
  }
  int written = 0;
  for (size_t from = 0; from < staged.size(); from += STAGE_BATCH_ROWS) {
    if (from > 0) _let_searches_in();
    std::lock_guard<std::recursive_mutex> g(_lock);
    if (!is_open()) return written;
    SqliteTransaction tx(*_db);
    if (!tx.ok()) _fail("product stage write");
    auto st = _db->prepare(
        "INSERT OR REPLACE INTO products_stage(prod_id, code, name, blob, payload) VALUES(?, ?, ?, ?, ?)");
    auto fts = _db->prepare("INSERT OR REPLACE INTO products_stage_fts(rowid, blob, code) VALUES(?, ?, ?)");
    const size_t to = std::min(staged.size(), from + STAGE_BATCH_ROWS);
    for (size_t i = from; i < to; ++i) {
      const Staged& r = staged[i];
      st.reset();
      st.bind(1, r.id).bind(2, r.code).bind(3, r.name).bind(4, r.blob).bind(5, r.payload);
      fts.reset();
      fts.bind(1, r.id).bind(2, r.blob).bind(3, r.code);
      if (!st.run() || !fts.run()) _fail("product stage write");
    }
    if (!tx.commit()) _fail("product stage write");
    written += static_cast<int>(to - from);
    _staged_rows += static_cast<std::int64_t>(to - from);
  }
  return written;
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
    _let_searches_in();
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
