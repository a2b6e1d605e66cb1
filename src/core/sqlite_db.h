#pragma once
// A small RAII layer over the SQLite C API shared by the catalogue cache and the outbox.
// Not thread-safe by itself: each owner keeps its one connection behind its own lock.
// Errors never throw; every call reports success and the last message is kept.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace kova {

class SqliteDb;

// One prepared statement. Parameters are 1-based, columns 0-based.
class SqliteStmt {
 public:
  SqliteStmt() = default;
  SqliteStmt(SqliteDb& db, const std::string& sql);
  ~SqliteStmt();
  SqliteStmt(SqliteStmt&& o) noexcept;
  SqliteStmt& operator=(SqliteStmt&& o) noexcept;
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;

  bool ok() const { return _stmt != nullptr; }

  SqliteStmt& bind(int index, std::int64_t v);
  SqliteStmt& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
  SqliteStmt& bind(int index, double v);
  SqliteStmt& bind(int index, const std::string& v);
  SqliteStmt& bind(int index, const char* v) { return bind(index, std::string(v)); }
  SqliteStmt& bind_null(int index);
  SqliteStmt& bind_blob(int index, const void* data, int size);

  // Advances to the next row: true while a row is available. A failure sets `failed()`.
  bool step();
  // Runs a statement that yields no rows; true when it completed.
  bool run();
  bool failed() const { return _failed; }
  void reset();

  int column_count() const;
  bool is_null(int col) const;
  std::int64_t int64(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  std::string column_name(int col) const;

 private:
  friend class SqliteDb;
  void _release();

  SqliteDb* _db = nullptr;
  sqlite3_stmt* _stmt = nullptr;
  bool _failed = false;
  bool _kept = false;  // goes back to its connection's kept statements when done
};

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens (creating) the file. `busy_timeout_ms` waits for other connections' locks.
  bool open(const std::string& path, int busy_timeout_ms = 5000);
  // Opens an existing file for reading only: nothing is created and nothing written.
  bool open_read_only(const std::string& path, int busy_timeout_ms = 5000);
  void close();
  bool is_open() const { return _db != nullptr; }

  // Runs one or more statements without parameters (schema, pragmas). Never pass text
  // that came from an operator or the server here: bind it through SqliteStmt instead.
  bool exec(const std::string& sql);
  SqliteStmt prepare(const std::string& sql) { return SqliteStmt(*this, sql); }
  // The same, compiled once per connection and kept for the next use of the same text
  // (reset, bindings cleared): for statements run again and again, such as a search's.
  SqliteStmt prepare_kept(const std::string& sql);

  // The single value of a one-row, one-column query, if any.
  std::optional<std::int64_t> scalar_int(const std::string& sql);

  std::int64_t last_insert_rowid() const;
  int changes() const;
  const std::string& last_error() const { return _last_error; }
  sqlite3* handle() const { return _db; }

  void note_error(const std::string& where);

 private:
  friend class SqliteStmt;
  // Statements kept at most; when full, all are dropped and keeping starts again.
  static constexpr size_t KEPT_STATEMENTS = 64;
  void _keep(sqlite3_stmt* stmt);

  sqlite3* _db = nullptr;
  std::string _last_error;
  std::unordered_map<std::string, sqlite3_stmt*> _kept;
};

// BEGIN IMMEDIATE on construction; rolls back in the destructor unless committed.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  bool ok() const { return _active; }
  bool commit();

 private:
  SqliteDb& _db;
  bool _active = false;
};

}  // namespace kova
