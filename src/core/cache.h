#pragma once
// The local catalogue database (cache.db): products, categories, customers, order bookers,
// sale areas and the restaurant runtime tables, bound to one tenant.
// Thread-safe: one writing SQLite connection behind one std::recursive_mutex held around
// every write and multi-statement transaction; product searches and lookups run on
// separate reading connections (WAL), so they never wait for the sync's writes.
// Reads never throw (they give empty results); writes throw CacheError on a database error
// and do nothing when the cache is closed.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cache_error.h"
#include "core/list_records.h"
#include "rules/json.h"

namespace kova {

class CacheReaders;
class ProductSearchMemo;
struct ProductStageWriter;
class SqliteDb;

class Cache {
 public:
  static constexpr const char* CACHE_NAME = "cache.db";
  static constexpr const char* SCHEMA_VERSION = "1";

  // The file CACHE_NAME in `folder` (start-up passes the per-user configuration folder).
  explicit Cache(const std::string& folder);
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // Whether cache.db in `folder` already holds products that open(tenant_key) would keep.
  // Reads the file without changing it: another tenant's catalogue stays intact.
  static bool holds_products(const std::string& folder, const std::string& tenant_key);

  // ---- lifecycle
  bool open(const std::string& tenant_key);
  bool is_open() const;
  void close();
  void wipe();
  const std::string& path() const { return _path; }

  // ---- meta
  std::string get_meta(const std::string& key, const std::string& fallback = "") const;
  void set_meta(const std::string& key, const std::string& value);

  // ---- catalogue writes
  int replace_categories(const Json& rows);
  bool begin_product_stage();
  int stage_products(const Json& rows);
  bool commit_product_stage();
  void discard_product_stage();
  int upsert_customers(const Json& rows);
  void replace_lists(const Json& bookers, const Json& areas);
  int replace_restaurant_tables(const Json& rows);

  // ---- catalogue reads
  std::map<std::string, std::int64_t> counts() const;
  std::optional<Json> product_by_code(const std::string& code) const;
  std::vector<Json> search_products(const std::string& term, const std::string& field = "both",
                                    int limit = 25) const;
  // The written definition of product search, one LIKE query over the whole table. It is
  // the reference the fast search must agree with, row for row.
  std::vector<Json> search_products_plain(const std::string& term,
                                          const std::string& field = "both", int limit = 25) const;
  std::vector<Json> browse_products(const Json& category_id = 0,
                                    const std::string& category_name = "",
                                    const Json& limit = 150) const;
  std::vector<Json> categories() const;
  std::vector<Json> search_customers(const std::string& term, std::int64_t area_id = 0,
                                     int limit = 25) const;
  std::optional<Json> customer(std::int64_t t_id) const;
  std::vector<Booker> bookers() const;
  std::vector<Area> areas(const std::string& term = "") const;

  // The floor plan as the catalogue sync brought it (the restaurant store keeps the
  // screen's own copy, with this till's marks). Orders, queued actions and kitchen tickets
  // live in the restaurant store; the tables of an earlier version that kept them here stay
  // in the schema only so that store can take them over.
  std::vector<Json> restaurant_tables() const;

 private:
  // Tests hold the writer as a sync does mid-page, to show reads never wait for it.
  friend class CacheWriterProbe;
  bool _open_locked(const std::string& tenant_key);
  void _wipe_locked();
  void _drop_old_products_locked();
  bool _drop_product_tables_locked(const char* table);
  bool _drop_product_table_locked(const std::string& table);
  std::shared_ptr<CacheReaders> _reader_pool() const;
  void _end_stage_locked();
  void _fail(const std::string& what) const;

  std::string _path;
  mutable std::recursive_mutex _lock;
  std::unique_ptr<SqliteDb> _db;
  // Name prefix of the live product table's indexes; the stage uses the other one, so the
  // swap is a rename and no index is ever rebuilt while searches wait.
  std::string _index_prefix;
  // What product searches learnt about the live table; cleared when it is replaced.
  std::unique_ptr<ProductSearchMemo> _search_memo;
  // The statements of the product pull in progress, prepared once for all its pages.
  std::unique_ptr<ProductStageWriter> _stage;
  // Reading connections; null while closed. Guarded by `_readers_lock`, never by `_lock`.
  mutable std::mutex _readers_lock;
  std::shared_ptr<CacheReaders> _readers;
  // Rows of the live product table, kept so the count asked before every lookup costs nothing.
  std::atomic<std::int64_t> _product_count{0};
};

}  // namespace kova
