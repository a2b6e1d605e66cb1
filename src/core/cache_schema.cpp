#include "core/cache_schema.h"

#include "core/sqlite_db.h"

namespace kova::cache_schema {

namespace {

const char* const BASE_SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS categories (t_id INTEGER PRIMARY KEY, name TEXT, payload TEXT);
CREATE INDEX IF NOT EXISTS ix_categories_name ON categories(name);
CREATE TABLE IF NOT EXISTS customers (t_id INTEGER PRIMARY KEY, name TEXT, mobile TEXT,
  area_id INTEGER, blob TEXT, payload TEXT);
CREATE INDEX IF NOT EXISTS ix_customers_blob ON customers(blob);
CREATE INDEX IF NOT EXISTS ix_customers_area ON customers(area_id);
CREATE TABLE IF NOT EXISTS bookers (id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE IF NOT EXISTS areas (id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE IF NOT EXISTS restaurant_tables (t_id INTEGER PRIMARY KEY, name TEXT,
  status INTEGER DEFAULT 0, invoice INTEGER DEFAULT 0, local_ref TEXT DEFAULT '', payload TEXT);
CREATE INDEX IF NOT EXISTS ix_restaurant_tables_name ON restaurant_tables(name);
CREATE TABLE IF NOT EXISTS restaurant_pending_orders (ref TEXT PRIMARY KEY, order_no INTEGER DEFAULT 0,
  order_type TEXT, status TEXT, local_ref TEXT DEFAULT '', payload TEXT);
CREATE INDEX IF NOT EXISTS ix_restaurant_pending_type ON restaurant_pending_orders(order_type);
CREATE TABLE IF NOT EXISTS restaurant_order_cache (ref TEXT PRIMARY KEY, order_no INTEGER DEFAULT 0,
  local_ref TEXT DEFAULT '', order_type TEXT, table_id INTEGER DEFAULT 0, status TEXT DEFAULT 'pending',
  sync_status TEXT DEFAULT 'synced', payload TEXT NOT NULL, updated_at REAL);
CREATE INDEX IF NOT EXISTS ix_restaurant_order_no ON restaurant_order_cache(order_no);
CREATE INDEX IF NOT EXISTS ix_restaurant_order_local_ref ON restaurant_order_cache(local_ref);
CREATE INDEX IF NOT EXISTS ix_restaurant_order_sync_status ON restaurant_order_cache(sync_status);
CREATE TABLE IF NOT EXISTS restaurant_offline_actions (local_id TEXT PRIMARY KEY, action TEXT NOT NULL,
  mode TEXT, status TEXT NOT NULL DEFAULT 'pending', payload TEXT NOT NULL, error TEXT DEFAULT '',
  created_at REAL, updated_at REAL);
CREATE INDEX IF NOT EXISTS ix_restaurant_offline_status ON restaurant_offline_actions(status);
CREATE TABLE IF NOT EXISTS restaurant_print_jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, source_ref TEXT,
  order_no INTEGER DEFAULT 0, job_type TEXT NOT NULL, category_id INTEGER DEFAULT 0,
  category_name TEXT DEFAULT '', status TEXT NOT NULL DEFAULT 'pending', payload TEXT NOT NULL,
  error TEXT DEFAULT '', created_at REAL);
CREATE INDEX IF NOT EXISTS ix_restaurant_print_status ON restaurant_print_jobs(status);
)SQL";

bool _has_index(SqliteDb& db, const std::string& name, const std::string& table) {
  auto st = db.prepare_kept(
      "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? AND tbl_name = ?");
  st.bind(1, name).bind(2, table);
  return st.step();
}

}  // namespace

std::string other_prefix(const std::string& prefix) {
  return prefix == LIVE_PREFIX ? std::string(ALT_PREFIX) : std::string(LIVE_PREFIX);
}

// A product table (`products`, `products_stage`), its trigram index `<table>_fts` and its
// name order `<table>_order`, which holds the columns a search tests, so the candidates
// of a trigram, read in name order, are read side by side instead of one look-up each in
// the table of whole rows. The index keeps which column holds a trigram, not where
// (searches ask for single trigrams, and the smaller lists are quicker to fill and to
// read), keeps no copy of the text (the table has it), and numbers its rows in name order:
// its matches come in the order a search returns them, so a search can stop at the first
// rows that pass. (Files made before keep an index with a copy of the text, numbered by
// product id, until the next full pull; both answer the same queries.)
bool create_product_table(SqliteDb& db, const std::string& table) {
  // Table names are fixed constants of the cache, never outside text.
  return db.exec("CREATE TABLE IF NOT EXISTS " + table +
                 " (prod_id INTEGER PRIMARY KEY, code TEXT, name TEXT, blob TEXT, payload TEXT);"
                 "CREATE VIRTUAL TABLE IF NOT EXISTS " +
                 table +
                 "_fts USING fts5(blob, code, tokenize = 'trigram', detail = 'column', "
                 "content = '', columnsize = 0);"
                 "CREATE TABLE IF NOT EXISTS " +
                 table +
                 "_order (seq INTEGER PRIMARY KEY, prod_id INTEGER, name TEXT, code TEXT, "
                 "blob TEXT);"
                 // Filled once, whole, then merged in one step (no merging on the way).
                 "INSERT INTO " +
                 table + "_fts(" + table + "_fts, rank) VALUES('automerge', 0);" + "INSERT INTO " +
                 table + "_fts(" + table + "_fts, rank) VALUES('crisismerge', 2000);");
}

// The name index covers the columns a search tests, in the order a search returns rows,
// so a walk in name order reads the table only for the rows it returns.
// An exact code is found through the case-folded code index.
bool create_product_indexes(SqliteDb& db, const std::string& table, const std::string& p) {
  // Table and prefix names are fixed constants of this file, never outside text.
  const std::string on = " ON " + table;
  for (const std::string& index :
       {p + "_name" + on + "(name, prod_id, code, blob)", p + "_lcode" + on + "(lower(code))",
        p + "_lname" + on + "(lower(name))"}) {
    SqliteTransaction tx(db);
    if (!tx.ok() || !db.exec("CREATE INDEX IF NOT EXISTS " + index) || !tx.commit()) return false;
  }
  return true;
}

std::string live_prefix(SqliteDb& db) {
  return _has_index(db, std::string(ALT_PREFIX) + "_lcode", "products") ? ALT_PREFIX : LIVE_PREFIX;
}

bool ensure_product_fts(SqliteDb& db) {
  // An index in name order is only ever filled whole, before its table goes live.
  if (has_name_order(db)) return true;
  const auto rows = db.scalar_int("SELECT count(*) FROM products");
  const auto indexed = db.scalar_int("SELECT count(*) FROM products_fts");
  if (!rows || !indexed) return false;
  if (*rows == *indexed) return true;
  return db.exec("DELETE FROM products_fts;") &&
         db.exec(std::string("INSERT INTO products_fts(rowid, blob, code) SELECT ") +
                 fts_values(has_end_markers(db)) + " FROM products;");
}

bool ensure_order_columns(SqliteDb& db) {
  auto st =
      db.prepare_kept("SELECT 1 FROM pragma_table_info('products_order') WHERE name = 'blob'");
  if (st.step() || !has_name_order(db)) return true;
  st.reset();
  // A file of the version before: its name order only maps numbers to product ids.
  SqliteTransaction tx(db);
  return tx.ok() &&
         db.exec(
             "CREATE TABLE products_order_new (seq INTEGER PRIMARY KEY, prod_id INTEGER, "
             "name TEXT, code TEXT, blob TEXT);"
             "INSERT INTO products_order_new SELECT o.seq, o.prod_id, p.name, p.code, p.blob "
             "FROM products_order o JOIN products p ON p.prod_id = o.prod_id ORDER BY o.seq;"
             "DROP TABLE products_order;"
             "ALTER TABLE products_order_new RENAME TO products_order;") &&
         tx.commit();
}

namespace {
// Whether the definition of the trigram index of `table` holds `option`.
bool _fts_made_with(SqliteDb& db, const std::string& table, const char* option) {
  auto st = db.prepare_kept("SELECT sql FROM sqlite_master WHERE name = ?");
  st.bind(1, table + "_fts");
  return st.step() && st.text(0).find(option) != std::string::npos;
}
}  // namespace

bool has_end_markers(SqliteDb& db, const std::string& table) {
  return _fts_made_with(db, table, "detail = 'column'");
}

bool has_name_order(SqliteDb& db, const std::string& table) {
  return _fts_made_with(db, table, "columnsize = 0");
}

const char* fts_values(bool end_markers) {
  return end_markers ? "prod_id, blob || char(1, 1), code || char(1, 1)" : "prod_id, blob, code";
}

bool has_term_list(SqliteDb& db) {
  auto st = db.prepare_kept("SELECT 1 FROM temp.sqlite_master WHERE name = 'products_fts_terms'");
  return st.step();
}

bool prepare_term_list(SqliteDb& db) {
  return db.exec(
      "CREATE VIRTUAL TABLE IF NOT EXISTS temp.products_fts_terms USING fts5vocab(main, "
      "products_fts, instance);");
}

bool apply(SqliteDb& db, std::string& index_prefix) {
  if (!db.exec(BASE_SCHEMA)) return false;
  index_prefix = live_prefix(db);
  return create_product_table(db, "products") &&
         create_product_indexes(db, "products", index_prefix);
}

}  // namespace kova::cache_schema
