#include "core/cache_readers.h"

#include <sqlite3.h>

#include "core/cache_schema.h"
#include "core/sqlite_db.h"

namespace kova {

CacheReaders::CacheReaders(std::string path) : _path(std::move(path)) {}

CacheReaders::~CacheReaders() = default;

std::unique_ptr<SqliteDb> CacheReaders::_open() const {
  auto db = std::make_unique<SqliteDb>();
  if (!db->open(_path)) return nullptr;
  // Its own list of the trigram index's terms (only the connection's temporary schema);
  // searches do without it when it cannot be had.
  cache_schema::prepare_term_list(*db);
  // A search binds new LIKE patterns at every keystroke; without a stable plan SQLite
  // would compile each kept statement again whenever one of its patterns changes.
  sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
  // Nothing a reader runs may change the file; the writer owns the journal settings.
  if (!db->exec("PRAGMA query_only = 1; PRAGMA cache_size = -32768; PRAGMA mmap_size = 268435456;"))
    return nullptr;
  return db;
}

CacheReaders::Lease CacheReaders::lease() {
  {
    std::lock_guard<std::mutex> g(_lock);
    if (!_idle.empty()) {
      auto db = std::move(_idle.back());
      _idle.pop_back();
      return Lease(shared_from_this(), std::move(db));
    }
  }
  return Lease(shared_from_this(), _open());
}

void CacheReaders::_give_back(std::unique_ptr<SqliteDb> db) {
  if (!db) return;
  std::lock_guard<std::mutex> g(_lock);
  if (_idle.size() < KEPT) _idle.push_back(std::move(db));
}

CacheReaders::Lease::Lease(std::shared_ptr<CacheReaders> owner, std::unique_ptr<SqliteDb> db)
    : _owner(std::move(owner)), _db(std::move(db)) {}

CacheReaders::Lease::Lease(Lease&& o) noexcept
    : _owner(std::move(o._owner)), _db(std::move(o._db)) {}

CacheReaders::Lease::~Lease() {
  if (_owner) _owner->_give_back(std::move(_db));
}

CacheReaders::Snapshot::Snapshot(SqliteDb& db) : _db(db) { _ok = _db.exec("BEGIN"); }

CacheReaders::Snapshot::~Snapshot() {
  if (_ok) _db.exec("COMMIT");
}

}  // namespace kova
