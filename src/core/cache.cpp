#include "core/cache.h"

#include <QDir>
#include <QFileInfo>

#include "core/cache_readers.h"
#include "core/cache_schema.h"
#include "core/cache_stage.h"
#include "core/product_search.h"
#include "core/sqlite_db.h"

namespace kova {

Cache::Cache(const std::string& folder) {
  _path = QDir(QString::fromStdString(folder)).filePath(CACHE_NAME).toStdString();
  _search_memo = std::make_unique<ProductSearchMemo>();
}

Cache::~Cache() { close(); }

bool Cache::holds_products(const std::string& folder, const std::string& tenant_key) {
  const std::string path = QDir(QString::fromStdString(folder)).filePath(CACHE_NAME).toStdString();
  if (!QFileInfo::exists(QString::fromStdString(path))) return false;
  SqliteDb db;
  if (!db.open_read_only(path)) return false;
  auto meta = [&db](const char* key) {
    auto st = db.prepare("SELECT value FROM meta WHERE key = ?");
    st.bind(1, std::string(key));
    return st.step() ? st.text(0) : std::string();
  };
  // The same rule open() applies before it wipes a file.
  const std::string stored_tenant = meta("tenant");
  const std::string stored_version = meta("schema_version");
  if (!stored_tenant.empty() && stored_tenant != tenant_key) return false;
  if (!stored_version.empty() && stored_version != SCHEMA_VERSION) return false;
  return db.scalar_int("SELECT EXISTS(SELECT 1 FROM products)").value_or(0) > 0;
}

bool Cache::open(const std::string& tenant_key) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  {
    std::lock_guard<std::mutex> r(_readers_lock);
    _readers.reset();
  }
  _end_stage_locked();
  if (_open_locked(tenant_key)) {
    _product_count = _db->scalar_int("SELECT count(*) FROM products").value_or(0);
    std::lock_guard<std::mutex> r(_readers_lock);
    _readers = std::make_shared<CacheReaders>(_path);
    return true;
  }
  _db.reset();
  return false;
}

std::shared_ptr<CacheReaders> Cache::_reader_pool() const {
  std::lock_guard<std::mutex> r(_readers_lock);
  return _readers;
}

bool Cache::_open_locked(const std::string& tenant_key) {
  _search_memo->clear();
  _db = std::make_unique<SqliteDb>();
  if (!_db->open(_path)) return false;
  if (!_db->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;")) return false;
  // Searches run on every keystroke: keep the hot part of the catalogue in memory.
  _db->exec("PRAGMA cache_size = -65536; PRAGMA mmap_size = 268435456;");
  // A full pull passes the whole catalogue through the log; it shrinks back afterwards.
  _db->exec("PRAGMA journal_size_limit = 67108864;");
  _drop_old_products_locked();
  if (!cache_schema::apply(*_db, _index_prefix)) return false;
  if (!cache_schema::ensure_product_fts(*_db) || !cache_schema::ensure_order_columns(*_db))
    return false;
  const std::string stored_tenant = get_meta("tenant");
  const std::string stored_version = get_meta("schema_version");
  try {
    if (!stored_tenant.empty() && stored_tenant != tenant_key)
      _wipe_locked();
    else if (!stored_version.empty() && stored_version != SCHEMA_VERSION)
      _wipe_locked();
    set_meta("tenant", tenant_key);
    set_meta("schema_version", SCHEMA_VERSION);
  } catch (const CacheError&) {
    return false;
  }
  return true;
}

bool Cache::is_open() const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  return _db && _db->is_open();
}

void Cache::close() {
  std::lock_guard<std::recursive_mutex> g(_lock);
  {
    std::lock_guard<std::mutex> r(_readers_lock);
    _readers.reset();
  }
  _end_stage_locked();
  _db.reset();
}

void Cache::wipe() {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return;
  _wipe_locked();
}

void Cache::_wipe_locked() {
  SqliteTransaction tx(*_db);
  if (!tx.ok()) _fail("wipe");
  // An index without its own copy of the text is emptied by its own command.
  if (!_db->exec(cache_schema::has_name_order(*_db)
                     ? "INSERT INTO products_fts(products_fts) VALUES('delete-all')"
                     : "DELETE FROM products_fts"))
    _fail("wipe");
  static const char* const TABLES[] = {"products",
                                       "products_order",
                                       "categories",
                                       "customers",
                                       "bookers",
                                       "areas",
                                       "restaurant_tables",
                                       "restaurant_pending_orders",
                                       "restaurant_order_cache",
                                       "restaurant_offline_actions",
                                       "restaurant_print_jobs",
                                       "meta"};
  for (const char* t : TABLES)
    if (!_db->exec(std::string("DELETE FROM ") + t)) _fail("wipe");
  if (!tx.commit()) _fail("wipe");
  _product_count = 0;
  _search_memo->clear();
}

// Leftovers of a swap that was cut short; they only hold a replaced catalogue.
void Cache::_drop_old_products_locked() { _drop_product_tables_locked("products_old"); }

// Drops a replaced or staged product table and its trigram index. SQLite here zeroes every
// page it frees, which makes dropping a large catalogue take hundreds of milliseconds
// while searches wait; for these tables, whose rows are only the shop's public catalogue,
// pages are zeroed only where that costs no extra writes.
bool Cache::_drop_product_tables_locked(const char* table) {
  return _drop_product_table_locked(std::string(table) + "_fts") &&
         _drop_product_table_locked(std::string(table) + "_order") &&
         _drop_product_table_locked(table);
}

bool Cache::_drop_product_table_locked(const std::string& table) {
  const auto secure = _db->scalar_int("PRAGMA secure_delete");
  _db->exec("PRAGMA secure_delete = FAST");
  // Table names are fixed constants of this class, never outside text.
  const bool ok = _db->exec("DROP TABLE IF EXISTS " + table);
  _db->exec("PRAGMA secure_delete = " + std::to_string(secure.value_or(1)));
  return ok;
}

void Cache::_fail(const std::string& what) const {
  throw CacheError("Local cache " + what +
                   " failed: " + (_db ? _db->last_error() : std::string("closed")));
}

std::string Cache::get_meta(const std::string& key, const std::string& fallback) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return fallback;
  auto st = _db->prepare("SELECT value FROM meta WHERE key = ?");
  st.bind(1, key);
  if (!st.step()) return fallback;
  return st.text(0);
}

void Cache::set_meta(const std::string& key, const std::string& value) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return;
  auto st = _db->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
  st.bind(1, key).bind(2, value);
  if (!st.run()) _fail("write");
}

}  // namespace kova
