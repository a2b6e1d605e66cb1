#pragma once
// The demo server's one SQLite database (catalogue, invoices, orders, terminals). One
// connection behind one re-entrant mutex: every service takes `lock()` around its work.
#include <mutex>
#include <string>

#include "core/sqlite_db.h"
#include "rules/json.h"

namespace kova::devserver {

struct ServerOptions;

class DevStore {
 public:
  // Opens DIR/devserver.db (or an in-memory database when `data_dir` is empty), applies
  // the schema and seeds the demo tenant when the database is new. False on failure.
  bool open(const ServerOptions& options, std::string* error);

  std::unique_lock<std::recursive_mutex> lock() {
    return std::unique_lock<std::recursive_mutex>(_mutex);
  }
  SqliteDb& db() { return _db; }

  std::string meta(const std::string& key, const std::string& def = "");
  void set_meta(const std::string& key, const std::string& value);

  // Tenant settings: the seeded ones with any overrides sent to the control endpoint.
  Json settings();
  void merge_settings(const Json& overrides);

 private:
  std::recursive_mutex _mutex;
  SqliteDb _db;
};

// Wall-clock helpers read through the program clock.
double now_unix();
std::string now_iso_micro();                           // 2026-12-15T10:30:00.123456 (local time)
std::string local_date_text(double unix_seconds);      // 2026-12-15
std::string local_datetime_text(double unix_seconds);  // 2026-12-15 10:30:00

}  // namespace kova::devserver
