// The full product pull: rows go into a bare stage table, one transaction per page; once
// the pull is complete the stage gets its indexes, its name order and its trigram index,
// built in bulk,
// and replaces the live table in one short rename transaction. Searches read on their own
// connections and keep answering from the old catalogue until the new one is complete.
#include <algorithm>
#include <future>

#include "core/cache.h"
#include "core/cache_readers.h"
#include "core/cache_schema.h"
#include "core/cache_stage.h"
#include "core/cache_values.h"
#include "core/product_search.h"
#include "core/sqlite_db.h"

namespace kova {

namespace cv = cache_values;

namespace {

// Pages of at least this many rows are turned into their stored form on two threads.
constexpr size_t SHARED_CONVERSION_FROM_ROWS = 200;

struct Staged {
  std::int64_t id;
  std::string code, name, blob, payload;
};

}  // namespace

void Cache::_end_stage_locked() { _stage.reset(); }

bool Cache::begin_product_stage() {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  _end_stage_locked();
  _drop_old_products_locked();
  if (!_drop_product_tables_locked("products_stage")) return false;
  if (!cache_schema::create_product_table(*_db, "products_stage")) return false;
  _stage = std::make_unique<ProductStageWriter>(*_db);
  return _stage->insert.ok();
}

// Rows are turned into their stored form before the lock is taken, a large page on two
// threads; the page is written in one transaction with a statement prepared once for the
// whole pull.
int Cache::stage_products(const Json& rows) {
  if (!rows.is_array()) return 0;
  std::vector<Staged> staged(rows.size());
  auto convert = [&rows, &staged](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const Json& row = rows[i];
      const Json name = cv::member(row, "name");
      staged[i] = Staged{cv::to_int(cv::first_of(row, {"prod_id", "id"})),
                         cv::to_text(cv::member(row, "code")), cv::to_text(name),
                         cv::blob({name, cv::member(row, "urdu_name")}), cv::dump(row)};
    }
  };
  if (staged.size() >= SHARED_CONVERSION_FROM_ROWS) {
    const size_t half = staged.size() / 2;
    auto other = std::async(std::launch::async, convert, half, staged.size());
    convert(0, half);
    other.get();
  } else {
    convert(0, staged.size());
  }
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return 0;
  if (!_stage) {
    // No pull in progress (never begun, or discarded): the stage table is gone.
    _db->note_error("no product stage");
    _fail("product stage write");
  }
  SqliteTransaction tx(*_db);
  if (!tx.ok()) _fail("product stage write");
  SqliteStmt& st = _stage->insert;
  for (const Staged& r : staged) {
    st.reset();
    st.bind(1, r.id).bind(2, r.code).bind(3, r.name).bind(4, r.blob).bind(5, r.payload);
    if (!st.run()) _fail("product stage write");
  }
  st.reset();
  if (!tx.commit()) _fail("product stage write");
  return static_cast<int>(staged.size());
}

bool Cache::commit_product_stage() {
  std::int64_t rows = 0;
  {
    std::lock_guard<std::recursive_mutex> g(_lock);
    if (!is_open()) return false;
    _end_stage_locked();
    const std::string prefix = cache_schema::other_prefix(_index_prefix);
    if (!cache_schema::create_product_indexes(*_db, "products_stage", prefix))
      _fail("product index build");
    // Every row's number in name order and the columns a search tests, read off the name
    // index (no sort).
    {
      SqliteTransaction tx(*_db);
      if (!tx.ok() ||
          !_db->exec("INSERT INTO products_stage_order(seq, prod_id, name, code, blob) SELECT "
                     "row_number() OVER (ORDER BY name, prod_id), prod_id, name, code, blob FROM "
                     "products_stage INDEXED BY " +
                     prefix + "_name") ||
          !tx.commit())
        _fail("product index build");
    }
    rows = _db->scalar_int("SELECT count(*) FROM products_stage_order").value_or(0);
    // The trigram index is filled in name order, read off the same index, each column
    // ended by two markers, then merged into one segment: a term is then one look-up, where
    // the segments a bulk fill leaves (one per megabyte written, 70 for 500,000 products)
    // would make every term of every search a look-up in each of them.
    {
      SqliteTransaction tx(*_db);
      if (!tx.ok() ||
          !_db->exec("INSERT INTO products_stage_fts(rowid, blob, code) SELECT row_number() OVER "
                     "(ORDER BY name, prod_id), blob || char(1, 1), code || char(1, 1) FROM "
                     "products_stage INDEXED BY " +
                     prefix + "_name") ||
          !_db->exec("INSERT INTO products_stage_fts(products_stage_fts) VALUES('optimize')") ||
          !tx.commit())
        _fail("product index build");
    }
    SqliteTransaction tx(*_db);
    if (!tx.ok() || !_db->exec("ALTER TABLE products RENAME TO products_old;"
                               "ALTER TABLE products_fts RENAME TO products_old_fts;"
                               "ALTER TABLE products_order RENAME TO products_old_order;"
                               "ALTER TABLE products_stage RENAME TO products;"
                               "ALTER TABLE products_stage_fts RENAME TO products_fts;"
                               "ALTER TABLE products_stage_order RENAME TO products_order;"))
      _fail("product swap");
    if (!tx.commit()) _fail("product swap");
    _index_prefix = prefix;
    _product_count = rows;
    _search_memo->replaced(rows);
  }
  // The replaced catalogue goes in steps, so other writers get a turn in between.
  for (const char* table : {"products_old_fts", "products_old_order", "products_old"}) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    if (_db) _drop_product_table_locked(table);
  }
  return true;
}

void Cache::discard_product_stage() {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return;
  _end_stage_locked();
  _drop_product_tables_locked("products_stage");
}

}  // namespace kova
