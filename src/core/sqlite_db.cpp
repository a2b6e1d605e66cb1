/*
 * Wraps one SQLite connection, its statements and its transactions so that each is released on its
 * own. A failed call leaves its message in the connection, and a statement remembers its failure,
 * so binds can be chained and checked once at step() or run(). Kept statements move between the
 * connection's map and the SqliteStmt using them, so the SqliteDb must outlive its statements.
 */
#include "core/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

#include "core/os_files.h"

namespace kova {

SqliteStmt::SqliteStmt(SqliteDb& db, const std::string& sql) : _db(&db) {
  if (!db.handle()) {
    _failed = true;
    return;
  }
  if (sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &_stmt, nullptr) !=
      SQLITE_OK) {
    db.note_error("prepare");
    _stmt = nullptr;
    _failed = true;
  }
}

SqliteStmt::~SqliteStmt() { _release(); }

// A kept statement goes back to the connection for reuse; others end here.
void SqliteStmt::_release() {
  if (!_stmt) return;
  if (_kept && _db)
    _db->_keep(_stmt);
  else
    sqlite3_finalize(_stmt);
  _stmt = nullptr;
}

// The source is left without a statement, so its destructor releases nothing and the handle has
// one owner.
SqliteStmt::SqliteStmt(SqliteStmt&& o) noexcept
    : _db(o._db), _stmt(std::exchange(o._stmt, nullptr)), _failed(o._failed), _kept(o._kept) {}

SqliteStmt& SqliteStmt::operator=(SqliteStmt&& o) noexcept {
  if (this != &o) {
    _release();
    _db = o._db;
    _stmt = std::exchange(o._stmt, nullptr);
    _failed = o._failed;
    _kept = o._kept;
  }
  return *this;
}

// A failed bind is only marked here; step() and run() then refuse to execute.
SqliteStmt& SqliteStmt::bind(int index, std::int64_t v) {
  if (_stmt && sqlite3_bind_int64(_stmt, index, v) != SQLITE_OK) _failed = true;
  return *this;
}

SqliteStmt& SqliteStmt::bind(int index, double v) {
  if (_stmt && sqlite3_bind_double(_stmt, index, v) != SQLITE_OK) _failed = true;
  return *this;
}

SqliteStmt& SqliteStmt::bind(int index, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's string may be gone
  // before step().
  if (_stmt && sqlite3_bind_text(_stmt, index, v.data(), static_cast<int>(v.size()),
                                 SQLITE_TRANSIENT) != SQLITE_OK)
    _failed = true;
  return *this;
}

SqliteStmt& SqliteStmt::bind_null(int index) {
  if (_stmt && sqlite3_bind_null(_stmt, index) != SQLITE_OK) _failed = true;
  return *this;
}

SqliteStmt& SqliteStmt::bind_blob(int index, const void* data, int size) {
  if (_stmt && sqlite3_bind_blob(_stmt, index, data, size, SQLITE_TRANSIENT) != SQLITE_OK)
    _failed = true;
  return *this;
}

// False means either the end of the rows or an error, so a loop over rows must check failed()
// afterwards.
bool SqliteStmt::step() {
  if (!_stmt || _failed) return false;
  const int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    _failed = true;
    if (_db) _db->note_error("step");
  }
  return false;
}

bool SqliteStmt::run() {
  if (!_stmt || _failed) return false;
  while (step()) {
  }
  return !_failed;
}

// Parameters go back to NULL and must be bound again. A statement that never compiled stays
// failed.
void SqliteStmt::reset() {
  if (!_stmt) return;
  sqlite3_reset(_stmt);
  sqlite3_clear_bindings(_stmt);
  _failed = false;
}

int SqliteStmt::column_count() const { return _stmt ? sqlite3_column_count(_stmt) : 0; }

bool SqliteStmt::is_null(int col) const {
  return !_stmt || sqlite3_column_type(_stmt, col) == SQLITE_NULL;
}

std::int64_t SqliteStmt::int64(int col) const {
  return _stmt ? sqlite3_column_int64(_stmt, col) : 0;
}

double SqliteStmt::real(int col) const { return _stmt ? sqlite3_column_double(_stmt, col) : 0.0; }

std::string SqliteStmt::text(int col) const {
  if (!_stmt) return {};
  // The text is fetched before its length, because the fetch may convert the value and so change
  // its byte count.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, col));
  if (!p) return {};
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(_stmt, col)));
}

std::string SqliteStmt::column_name(int col) const {
  const char* n = _stmt ? sqlite3_column_name(_stmt, col) : nullptr;
  return n ? n : "";
}

SqliteDb::~SqliteDb() { close(); }

bool SqliteDb::open(const std::string& path, int busy_timeout_ms) {
  close();
  // SQLite gives its -wal and -shm files the database file's permissions, so an owner-only
  // database keeps them owner-only too.
  if (!path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0) {
    const std::string reason = os::prepare_private_file(path);
    if (!reason.empty()) {
      _last_error = "open: " + reason;
      return false;
    }
  }
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
    // The message is read before close(), which clears the handle it comes from. SQLite can hand
    // out a handle even when opening fails, so it still has to be closed.
    note_error("open");
    close();
    return false;
  }
  sqlite3_busy_timeout(_db, busy_timeout_ms);
  return true;
}

bool SqliteDb::open_read_only(const std::string& path, int busy_timeout_ms) {
  close();
  if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    note_error("open");
    close();
    return false;
  }
  sqlite3_busy_timeout(_db, busy_timeout_ms);
  return true;
}

SqliteStmt SqliteDb::prepare_kept(const std::string& sql) {
  SqliteStmt st;
  st._db = this;
  st._kept = true;
  const auto it = _kept.find(sql);
  if (it != _kept.end()) {
    st._stmt = it->second;
    // Taken out of the map while in use, so a second request for the same text meanwhile compiles
    // its own statement instead of sharing this one's position and bindings.
    _kept.erase(it);
    return st;
  }
  if (!_db || sqlite3_prepare_v3(_db, sql.c_str(), static_cast<int>(sql.size()),
                                 SQLITE_PREPARE_PERSISTENT, &st._stmt, nullptr) != SQLITE_OK) {
    if (_db) note_error("prepare");
    if (st._stmt) sqlite3_finalize(st._stmt);
    st._stmt = nullptr;
    st._failed = true;
  }
  return st;
}

void SqliteDb::_keep(sqlite3_stmt* stmt) {
  // Resetting ends any read still in progress, which could otherwise hold a lock while the
  // statement lies unused.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const char* text = sqlite3_sql(stmt);
  // When two statements with the same text were in use, the first one back is kept and the second
  // is finalised. One that comes back after close() is finalised too.
  if (!_db || !text || _kept.count(text)) {
    sqlite3_finalize(stmt);
    return;
  }
  if (_kept.size() >= KEPT_STATEMENTS) {
    for (auto& [sql, kept] : _kept) sqlite3_finalize(kept);
    _kept.clear();
  }
  _kept.emplace(text, stmt);
}

void SqliteDb::close() {
  for (auto& [sql, kept] : _kept) sqlite3_finalize(kept);
  _kept.clear();
  if (_db) {
    // The v2 call lets statements still held elsewhere outlive this; SQLite frees the connection
    // once the last of them is finalised.
    sqlite3_close_v2(_db);
    _db = nullptr;
  }
}

// Stops at the first statement that fails; earlier ones keep their effect unless a transaction
// around them is rolled back.
bool SqliteDb::exec(const std::string& sql) {
  if (!_db) return false;
  char* err = nullptr;
  if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    _last_error = err ? err : "exec failed";
    sqlite3_free(err);
    return false;
  }
  return true;
}

// No row, a NULL and an error all give nothing: MAX over an empty table does, while COUNT gives 0.
std::optional<std::int64_t> SqliteDb::scalar_int(const std::string& sql) {
  SqliteStmt st(*this, sql);
  if (st.step() && !st.is_null(0)) return st.int64(0);
  return std::nullopt;
}

std::int64_t SqliteDb::last_insert_rowid() const {
  return _db ? sqlite3_last_insert_rowid(_db) : 0;
}

int SqliteDb::changes() const { return _db ? sqlite3_changes(_db) : 0; }

// Call it straight after the failure, since the next SQLite call on the connection can replace the
// message.
void SqliteDb::note_error(const std::string& where) {
  _last_error = where + ": " + (_db ? sqlite3_errmsg(_db) : "no database");
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : _db(db) {
  // Takes the write lock now, so a conflict shows before any work is done. If this fails, as it
  // does inside another transaction, the destructor leaves the outer one alone.
  _active = _db.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  if (_active) _db.exec("ROLLBACK");
}

bool SqliteTransaction::commit() {
  if (!_active) return false;
  // Cleared first so that the destructor does not roll back again. A COMMIT that fails can leave
  // the transaction open, hence the ROLLBACK below.
  _active = false;
  if (_db.exec("COMMIT")) return true;
  _db.exec("ROLLBACK");
  return false;
}

}  // namespace kova
