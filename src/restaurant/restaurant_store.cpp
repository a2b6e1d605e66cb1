// The restaurant's own store. Server rows are keyed "server:<order_no>", rows made on this
// till "local:<local_ref>".
#include "restaurant/restaurant_store.h"

#include <QDir>
#include <QString>
#include <filesystem>

#include "core/cache_values.h"
#include "core/clock.h"
#include "core/order_keys.h"
#include "core/os_files.h"
#include "core/sqlite_db.h"
#include "core/table_rows.h"
#include "rules/num.h"

namespace kova::restaurant {

namespace cv = cache_values;

namespace {

double _now() { return Clock::current().unix_seconds(); }

// Order types go through this both when they are stored and when they are looked up, so "delivery"
// and "DELIVERY" reach the same rows. A new query on order_type has to do the same, since the SQL
// comparison is case-sensitive.
std::string _upper(const std::string& s) {
  return QString::fromStdString(s).toUpper().toStdString();
}

// The column when it holds something, else the payload's member, else `fallback`.
std::string _text_overlay(const std::string& column, const Json& payload, const char* key,
                          const std::string& fallback) {
  // The column wins because it is what the store's own writes set, while the payload may still
  // carry the value it arrived with. A row whose column says "offline_pending" and whose payload
  // says "pending" reads as "offline_pending".
  if (!column.empty()) return column;
  const Json v = cv::member(payload, key);
  return is_missing(v) ? fallback : cv::to_text(v);
}

// file_for() builds names from these two parts and other_tenants_with_unsynced() recognises store
// files by them. Changing either would leave stores already on disk unfound, along with any unsent
// work in them.
const char* const STORE_PREFIX = "restaurant-";
const char* const STORE_SUFFIX = ".db";

// Each schema version's statements, in order; a file at version N runs those after N.
const char* const MIGRATIONS[] = {
    // 1: the tables as cache.db kept them.
    R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS restaurant_tables (t_id INTEGER PRIMARY KEY, name TEXT,
  status INTEGER DEFAULT 0, invoice INTEGER DEFAULT 0, local_ref TEXT DEFAULT '', payload TEXT);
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
)SQL",
    // 2: kept tickets are tried again with back-off.
    R"SQL(
ALTER TABLE restaurant_print_jobs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE restaurant_print_jobs ADD COLUMN next_try_at REAL NOT NULL DEFAULT 0;
)SQL",
};
// _migrate_locked() indexes MIGRATIONS by version number up to SCHEMA_VERSION, so the two must
// grow together. Adding a step without raising the version, or the reverse, does not compile.
static_assert(sizeof(MIGRATIONS) / sizeof(MIGRATIONS[0]) == RestaurantStore::SCHEMA_VERSION,
              "one migration per schema version");

// The part of a store's file name that names its tenant ("12:3" -> "12-3").
std::string _tenant_part(const std::string& tenant_key) {
  // Works byte by byte, so a letter outside ASCII becomes one dash per UTF-8 byte. Different keys
  // can give the same name ("12:3" and "12-3" both give "12-3"); the tenant value in the file's
  // meta table is what tells them apart when it is opened.
  std::string out;
  for (char c : tenant_key) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    out.push_back(plain ? c : '-');
  }
  return out.empty() ? std::string("default") : out;
}

}  // namespace

// The folder and the name are taken as UTF-8 and the result is UTF-8 again, so folders with
// accented letters work on Windows too. With tenant "12:3" the file is restaurant-12-3.db inside
// the folder.
std::string RestaurantStore::file_for(const std::string& folder, const std::string& tenant_key) {
  return (std::filesystem::u8path(folder) /
          std::filesystem::u8path(STORE_PREFIX + _tenant_part(tenant_key) + STORE_SUFFIX))
      .u8string();
}

RestaurantStore::RestaurantStore(std::string folder) : _folder(std::move(folder)) {}

RestaurantStore::~RestaurantStore() { close(); }

bool RestaurantStore::open(const std::string& tenant_key) {
  // Opening replaces both connections, so it takes both mutexes, in the same order as close(): the
  // write lock first, then the read lock. Code that ever needs both must keep that order or two
  // threads can block each other for good.
  std::lock_guard<std::mutex> g(_lock);
  std::lock_guard<std::mutex> r(_read_lock);
  // The store counts as closed from here until both connections are ready. Each failure below
  // therefore leaves it closed, with no connection to the previous tenant's file still in use.
  _open = false;
  _reader.reset();
  _db.reset();
  _error.clear();
  _path = file_for(_folder, tenant_key);
  if (!_open_locked(tenant_key)) {
    // A message set by _open_locked(), such as the one for a file of another sign-in, is more
    // exact than the database's own and is kept. It has to be read before _db is reset, because
    // the connection holds the text.
    if (_error.empty()) _error = _db ? _db->last_error() : "cannot open " + _path;
    _db.reset();
    return false;
  }
  // The reader comes second because the file and its tables exist only once the writer has created
  // and migrated them. query_only makes SQLite refuse a write on this connection, so the write
  // mutex cannot be bypassed through it by mistake.
  auto reader = std::make_unique<SqliteDb>();
  if (!reader->open(_path) || !reader->exec("PRAGMA query_only = 1;")) {
    _error = "cannot open " + _path + " for reading: " + reader->last_error();
    _db.reset();
    return false;
  }
  _reader = std::move(reader);
  _open = true;
  return true;
}

bool RestaurantStore::_open_locked(const std::string& tenant_key) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::u8path(_path), ec)) {
    // Made empty and owner-only first: SQLite gives its log files the same access.
    if (const std::error_code made = os::write_new_file(_path, "", true)) {
      _error = "cannot create " + _path + ": " + made.message();
      return false;
    }
  }
  _db = std::make_unique<SqliteDb>();
  if (!_db->open(_path)) return false;
  // WAL lets the reader go on with the last committed state while a write is under way. The
  // journal mode is remembered in the file, but synchronous belongs to the connection, so it has
  // to be set at each opening.
  if (!_db->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;")) return false;
  if (!_migrate_locked()) return false;
  // One file, one tenant: a file that names another is never written to.
  auto st = _db->prepare("SELECT value FROM meta WHERE key = 'tenant'");
  const std::string stored = st.step() ? st.text(0) : std::string();
  if (!stored.empty() && stored != tenant_key) {
    _error = "the restaurant store " + _path + " belongs to another sign-in";
    return false;
  }
  auto put = _db->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES('tenant', ?)");
  put.bind(1, tenant_key);
  if (!put.run()) return false;
  return _adopt_cache_rows_locked(tenant_key);
}

bool RestaurantStore::_migrate_locked() {
  // SQLite keeps user_version in the file header and a new file has 0. Such a file runs
  // MIGRATIONS[0] and then MIGRATIONS[1], ending at 2; a file at version 1 runs only
  // MIGRATIONS[1].
  const std::int64_t at = _db->scalar_int("PRAGMA user_version").value_or(0);
  // A higher version may have tables this code does not know how to keep right, so the file is
  // refused before anything in it is changed.
  if (at > SCHEMA_VERSION) {
    _error = "the restaurant store was written by a newer version of the till";
    return false;
  }
  for (std::int64_t v = at; v < SCHEMA_VERSION; ++v) {
    // One transaction covers a step and its version number, so a stop halfway cannot leave one
    // without the other. That matters for step 2: ALTER TABLE ADD COLUMN fails when the column is
    // already there, so running it twice would block the opening.
    SqliteTransaction tx(*_db);
    if (!tx.ok() || !_db->exec(MIGRATIONS[v]) ||
        !_db->exec("PRAGMA user_version = " + std::to_string(v + 1)) || !tx.commit())
      return false;
  }
  return true;
}

// Earlier versions kept these rows in cache.db, which a catalogue change empties. On the
// first opening of a tenant's store the rows of that tenant move over as they are; the
// catalogue file is only read.
bool RestaurantStore::_adopt_cache_rows_locked(const std::string& tenant_key) {
  auto done = _db->prepare("SELECT value FROM meta WHERE key = 'adopted_cache_rows'");
  // The marker ends the matter for this store. Without it, rows since changed or deleted here
  // would be brought back from cache.db at the next opening.
  if (done.step()) return true;
  const std::string cache_path =
      (std::filesystem::u8path(_folder) / std::filesystem::u8path("cache.db")).u8string();
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::u8path(cache_path), ec)) {
    SqliteDb old;
    if (old.open_read_only(cache_path)) {
      auto tenant = old.prepare("SELECT value FROM meta WHERE key = 'tenant'");
      // Both the row and an exact match are needed. A cache.db of another tenant is left as it is,
      // because its bills must not be sent under this sign-in.
      const bool ours = tenant.step() && tenant.text(0) == tenant_key;
      if (ours) {
        struct Copy {
          const char* table;
          const char* columns;
          const char* where;
        };
        // Work the server has not had, and the marks that show it on the floor.
        const Copy copies[] = {
            {"restaurant_offline_actions",
             "local_id, action, mode, status, payload, error, created_at, updated_at", "1"},
            {"restaurant_order_cache",
             "ref, order_no, local_ref, order_type, table_id, status, sync_status, payload, "
             "updated_at",
             "1"},
            {"restaurant_print_jobs",
             "source_ref, order_no, job_type, category_id, category_name, status, payload, error, "
             "created_at",
             "status <> 'sent'"},
            {"restaurant_pending_orders", "ref, order_no, order_type, status, local_ref, payload",
             "1"},
            {"restaurant_tables", "t_id, name, status, invoice, local_ref, payload", "1"},
        };
        SqliteTransaction tx(*_db);
        if (!tx.ok()) return false;
        for (const Copy& c : copies) {
          // Table and column names are the constants above, never outside text.
          auto read = old.prepare(std::string("SELECT ") + c.columns + " FROM " + c.table +
                                  " WHERE " + c.where);
          const int n = read.column_count();
          std::string marks;
          // Builds one placeholder per column: the six columns of the pending orders give "?, ?,
          // ?, ?, ?, ?".
          for (int i = 0; i < n; ++i) marks += i ? ", ?" : "?";
          // OR IGNORE lets a row already in this store win over the cached one with the same
          // primary key.
          auto write = _db->prepare(std::string("INSERT OR IGNORE INTO ") + c.table + "(" +
                                    c.columns + ") VALUES(" + marks + ")");
          while (read.step()) {
            write.reset();
            for (int i = 0; i < n; ++i) {
              // NULL is tested first so that it stays NULL and does not turn into an empty string.
              // Everything else travels as text, and the column's declared type makes SQLite turn
              // numbers back: "57" bound to an INTEGER column is stored as the integer 57.
              if (read.is_null(i))
                write.bind_null(i + 1);
              else
                write.bind(i + 1, read.text(i));
            }
            // A failed copy returns before the marker is written. The opening fails as a whole,
            // and the next one tries the move again.
            if (!write.run()) return false;
          }
        }
        if (!tx.commit()) return false;
      }
    }
  }
  // Reached also when cache.db is missing or belongs to another tenant, so the look at the old
  // file happens once per store.
  return _db->exec("INSERT OR REPLACE INTO meta(key, value) VALUES('adopted_cache_rows', '1')");
}

bool RestaurantStore::is_open() const { return _open; }

void RestaurantStore::close() {
  std::lock_guard<std::mutex> g(_lock);
  std::lock_guard<std::mutex> r(_read_lock);
  _open = false;
  _reader.reset();
  _db.reset();
}

std::string RestaurantStore::last_error() const {
  std::lock_guard<std::mutex> g(_lock);
  return _error;
}

bool RestaurantStore::_usable() const { return _db && _db->is_open(); }

bool RestaurantStore::_readable() const { return _reader && _reader->is_open(); }

// Callers hold _lock, which guards _error, and use this as their return value; in the functions
// that return a count, false becomes 0. The text is built before the caller's locals are
// destroyed, so it describes the statement that failed and not the clean-up after it.
bool RestaurantStore::_failed(const std::string& what) const {
  _error = "Restaurant store " + what + " failed: " + (_db ? _db->last_error() : "closed");
  return false;
}

void RestaurantStore::keep_work_left_in_cache(const std::string& folder) {
  const std::string cache_path =
      (std::filesystem::u8path(folder) / std::filesystem::u8path("cache.db")).u8string();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::u8path(cache_path), ec)) return;
  std::string tenant;
  {
    SqliteDb old;
    if (!old.open_read_only(cache_path)) return;
    auto st = old.prepare("SELECT value FROM meta WHERE key = 'tenant'");
    if (!st.step()) return;
    tenant = st.text(0);
  }
  if (tenant.empty()) return;
  RestaurantStore store(folder);
  store.open(tenant);  // opening takes the work over
}

std::vector<std::string> RestaurantStore::other_tenants_with_unsynced(
    const std::string& folder, const std::string& tenant_key) {
  std::vector<std::string> out;
  const std::string mine = file_for(folder, tenant_key);
  std::error_code ec;
  // With an error code given, a folder that cannot be listed yields an empty range, so the result
  // is an empty list and not an exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::u8path(folder), ec)) {
    const std::string name = entry.path().filename().u8string();
    // The test on the ending also drops SQLite's side files, such as restaurant-12-3.db-wal. The
    // tenant's own store is left out by comparing full paths, so `folder` must be written the same
    // way here as in file_for(); both use the same argument.
    if (name.rfind(STORE_PREFIX, 0) != 0 || name.size() < 4 ||
        name.compare(name.size() - 3, 3, STORE_SUFFIX) != 0 || entry.path().u8string() == mine)
      continue;
    SqliteDb db;
    if (!db.open_read_only(entry.path().u8string())) continue;
    // "unknown" counts as well: such an action is not going to be sent by itself, but the server
    // has not had it. Only "sent" work is finished.
    const auto waiting = db.scalar_int(
        "SELECT count(*) FROM restaurant_offline_actions WHERE status IN ('pending', 'check', "
        "'sending', 'unknown')");
    if (waiting.value_or(0) <= 0) continue;
    auto st = db.prepare("SELECT value FROM meta WHERE key = 'tenant'");
    // Without a tenant row the file name stands in, so that the waiting work is still reported.
    out.push_back(st.step() ? st.text(0) : name);
  }
  return out;
}

// ---- tables

std::vector<Json> RestaurantStore::restaurant_tables() const {
  std::lock_guard<std::mutex> g(_read_lock);
  // Reads do not set _error when the store is closed, since that text is guarded by the write
  // mutex and a read takes only its own.
  if (!_readable()) return {};
  return read_table_rows(*_reader);
}

bool RestaurantStore::update_restaurant_table_status(std::int64_t table_id, std::int64_t status,
                                                     std::int64_t invoice,
                                                     const std::string& local_ref) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable() || table_id <= 0) return false;
  // All three marks are written together, so a call that passes just a status resets invoice to 0
  // and clears local_ref. With local_ref cleared, the table no longer counts as held by this till
  // and replace_restaurant_tables() may drop or refresh it.
  auto st = _db->prepare(
      "UPDATE restaurant_tables SET status = ?, invoice = ?, local_ref = ? WHERE t_id = ?");
  st.bind(1, status).bind(2, invoice).bind(3, local_ref).bind(4, table_id);
  if (!st.run()) return _failed("table write");
  // False here means that no table has this id. That is not a failed write, so last_error() is
  // left untouched.
  return _db->changes() > 0;
}

// ---- pending-order lists

int RestaurantStore::replace_restaurant_pending_orders(const std::string& order_type,
                                                       const Json& rows) {
  const std::string type = _upper(order_type);
  struct Row {
    std::int64_t order_no;
    std::string status;
    const Json* payload;
  };
  // The list is sorted out before the lock is taken, to keep the lock short. Each entry points
  // into `rows`, which must stay alive and unchanged until the inserts are done.
  std::vector<Row> prepared;
  if (rows.is_array()) {
    for (const Json& row : rows) {
      const std::int64_t no = cv::to_int(cv::member(row, "order_no"));
      if (no <= 0) continue;
      const Json status = cv::member(row, "status");
      prepared.push_back({no, is_missing(status) ? "pending" : cv::to_text(status), &row});
    }
  }
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return 0;
  SqliteTransaction tx(*_db);
  // Rows made on this till have order number 0, so they survive the server's list; they stand for
  // bills the server does not know yet. If `rows` is not an array, the server rows of this type
  // are still cleared.
  auto del =
      _db->prepare("DELETE FROM restaurant_pending_orders WHERE order_type = ? AND order_no > 0");
  del.bind(1, type);
  if (!tx.ok() || !del.run()) return _failed("pending list write");
  // The key is the order number alone, so an order the server has moved to another type takes over
  // its old row and is not listed twice.
  auto ins = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_pending_orders(ref, order_no, order_type, status, "
      "local_ref, payload) "
      "VALUES(?, ?, ?, ?, '', ?)");
  for (const Row& r : prepared) {
    ins.reset();
    ins.bind(1, server_order_key(r.order_no))
        .bind(2, r.order_no)
        .bind(3, type)
        .bind(4, r.status)
        .bind(5, cv::dump(*r.payload));
    if (!ins.run()) return _failed("pending list write");
  }
  if (!tx.commit()) return _failed("pending list write");
  // Counts the accepted entries, not the stored rows. For numbers 12, 0 and 12 the zero is
  // skipped, the second 12 replaces the first, and the result is 2 with one row stored.
  return static_cast<int>(prepared.size());
}

bool RestaurantStore::upsert_restaurant_pending_order(std::int64_t order_no,
                                                      const std::string& order_type,
                                                      const Json& payload,
                                                      const std::string& status) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable() || order_no <= 0) return false;
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_pending_orders(ref, order_no, order_type, status, "
      "local_ref, payload) "
      "VALUES(?, ?, ?, ?, '', ?)");
  st.bind(1, server_order_key(order_no))
      .bind(2, order_no)
      .bind(3, _upper(order_type))
      .bind(4, status)
      .bind(5, cv::dump(payload));
  if (!st.run()) return _failed("pending order write");
  return true;
}

bool RestaurantStore::add_restaurant_local_pending(const std::string& local_ref,
                                                   const std::string& order_type,
                                                   const Json& payload) {
  const std::string ref = cv::trim(local_ref);
  std::lock_guard<std::mutex> g(_lock);
  // An empty reference is refused because local_ref = '' is how server rows are marked, and rows
  // without a reference would all share one key.
  if (!_usable() || ref.empty()) return false;
  // Number 0 together with the reference marks the row as local:
  // replace_restaurant_pending_orders() leaves it alone, and the remove calls find it by
  // local_ref.
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_pending_orders(ref, order_no, order_type, status, "
      "local_ref, payload) "
      "VALUES(?, 0, ?, 'offline_pending', ?, ?)");
  st.bind(1, local_order_key(ref))
      .bind(2, _upper(order_type))
      .bind(3, ref)
      .bind(4, cv::dump(payload));
  if (!st.run()) return _failed("pending order write");
  return true;
}

bool RestaurantStore::remove_restaurant_local_pending(const std::string& local_ref) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return false;
  auto st = _db->prepare("DELETE FROM restaurant_pending_orders WHERE local_ref = ?");
  st.bind(1, cv::trim(local_ref));
  if (!st.run()) return _failed("pending order write");
  return true;
}

bool RestaurantStore::remove_restaurant_pending_order(std::int64_t order_no,
                                                      const std::string& local_ref) {
  const std::string ref = cv::trim(local_ref);
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return false;
  // An order can have a row under its number and another under its local reference, for instance
  // just after the server accepted it. One transaction removes both, so a reader cannot see the
  // order half gone.
  SqliteTransaction tx(*_db);
  if (!tx.ok()) return _failed("pending order write");
  if (order_no > 0) {
    auto st = _db->prepare("DELETE FROM restaurant_pending_orders WHERE order_no = ?");
    st.bind(1, order_no);
    if (!st.run()) return _failed("pending order write");
  }
  // Server rows have an empty local_ref, so running this delete with an empty reference would wipe
  // them all. With neither a number nor a reference nothing is deleted and the call still
  // succeeds.
  if (!ref.empty()) {
    auto st = _db->prepare("DELETE FROM restaurant_pending_orders WHERE local_ref = ?");
    st.bind(1, ref);
    if (!st.run()) return _failed("pending order write");
  }
  if (!tx.commit()) return _failed("pending order write");
  return true;
}

std::vector<Json> RestaurantStore::restaurant_pending_orders(const std::string& order_type) const {
  std::lock_guard<std::mutex> g(_read_lock);
  if (!_readable()) return {};
  // Newest server orders come first. Rows made on this till have number 0 and so come last,
  // ordered by their key.
  auto st = _reader->prepare(
      "SELECT order_no, status, local_ref, payload FROM restaurant_pending_orders WHERE order_type "
      "= ? "
      "ORDER BY order_no DESC, ref DESC");
  st.bind(1, _upper(order_type));
  std::vector<Json> out;
  while (st.step()) {
    Json row = cv::parse_object(st.text(3));
    const std::int64_t no = st.int64(0);
    row["order_no"] = no != 0 ? no : cv::to_int(cv::member(row, "order_no"));
    row["status"] = _text_overlay(st.text(1), row, "status", "");
    row["local_ref"] = _text_overlay(st.text(2), row, "local_ref", "");
    out.push_back(std::move(row));
  }
  // An error partway gives no list at all, as a shortened one would look like the complete set of
  // open orders.
  if (st.failed()) return {};
  return out;
}

// ---- order snapshots

bool RestaurantStore::save_restaurant_order_snapshot(const Json& payload_in,
                                                     std::int64_t order_no_arg,
                                                     const std::string& local_ref_arg,
                                                     const std::string& sync_status_arg,
                                                     const std::string& status_arg) {
  // Works on a copy, because the number and reference are written back into it below. A payload
  // that is not an object counts as an empty one, so the arguments alone must then identify the
  // order.
  Json payload = payload_in.is_object() ? payload_in : Json::object();
  const Json header = payload.contains("header") && payload["header"].is_object()
                          ? payload["header"]
                          : Json::object();

  // The order of trust is argument, payload, then header. With argument 0, no number in the
  // payload and 57 in the header, the result is 57; a negative number ends as 0, meaning not
  // numbered yet.
  std::int64_t order_no =
      order_no_arg > 0 ? order_no_arg : cv::to_int(cv::member(payload, "order_no"));
  if (order_no <= 0) order_no = cv::to_int(cv::member(header, "order_no"));
  if (order_no < 0) order_no = 0;

  std::string local_ref = cv::trim(local_ref_arg);
  if (local_ref.empty()) local_ref = cv::trim(cv::to_text(cv::member(payload, "local_ref")));
  if (local_ref.empty()) local_ref = cv::trim(cv::to_text(cv::member(payload, "client_ref")));
  if (local_ref.empty()) local_ref = cv::trim(cv::to_text(cv::member(header, "local_ref")));

  std::string order_type = cv::to_text(cv::first_of(payload, {"order_type"}));
  if (order_type.empty()) order_type = cv::to_text(cv::first_of(header, {"order_type"}));
  // The mode is the last resort, for payloads that come straight from the screen and name only
  // their mode.
  if (order_type.empty())
    order_type = order_type_of_mode(cv::lower(cv::to_text(cv::member(payload, "mode"))));
  order_type = _upper(order_type);

  std::int64_t table_id = cv::to_int(cv::member(payload, "table_id"));
  if (table_id == 0) table_id = cv::to_int(cv::member(header, "table_id"));

  std::string status = status_arg;
  if (status.empty()) status = cv::to_text(cv::first_of(payload, {"status"}));
  if (status.empty()) status = cv::to_text(cv::first_of(header, {"status"}));
  if (status.empty()) status = "pending";
  const std::string sync_status = sync_status_arg.empty() ? "synced" : sync_status_arg;

  // The local reference is preferred even when a number is known, so an order keeps its row when
  // the server numbers it. Saved offline as "local:ab" with number 0 and later with 57, it is the
  // same row, now holding 57. With neither there is no key and nothing is stored.
  std::string key;
  if (!local_ref.empty())
    key = local_order_key(local_ref);
  else if (order_no > 0)
    key = server_order_key(order_no);
  else
    return false;

  // Written back so that the stored payload agrees with the columns. client_ref is overwritten
  // too, which keeps both names of the reference equal for whoever sends the payload later.
  payload["order_no"] = order_no;
  if (!local_ref.empty()) {
    payload["local_ref"] = local_ref;
    payload["client_ref"] = local_ref;
  }

  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return false;
  SqliteTransaction tx(*_db);
  if (!tx.ok()) return _failed("order snapshot write");
  // The order may already be stored as "server:57" from a time when its reference was not known.
  // That row goes in the same transaction, so a lookup by number cannot find the outdated copy.
  if (order_no > 0 && !local_ref.empty()) {
    auto del = _db->prepare("DELETE FROM restaurant_order_cache WHERE order_no = ? AND ref <> ?");
    del.bind(1, order_no).bind(2, key);
    if (!del.run()) return _failed("order snapshot write");
  }
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_order_cache(ref, order_no, local_ref, order_type, "
      "table_id, status, "
      "sync_status, payload, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st.bind(1, key)
      .bind(2, order_no)
      .bind(3, local_ref)
      .bind(4, order_type)
      .bind(5, table_id)
      .bind(6, status)
      .bind(7, sync_status)
      .bind(8, cv::dump(payload))
      .bind(9, _now());
  if (!st.run() || !tx.commit()) return _failed("order snapshot write");
  return true;
}

std::optional<Json> RestaurantStore::restaurant_order_by_no(std::int64_t order_no) const {
  std::lock_guard<std::mutex> g(_read_lock);
  if (!_readable() || order_no <= 0) return std::nullopt;
  // The latest save wins. INSERT OR REPLACE gives the row a new rowid, which can settle two saves
  // with the same time.
  auto st = _reader->prepare(
      "SELECT order_no, local_ref, sync_status, status, payload FROM restaurant_order_cache WHERE "
      "order_no = ? "
      "ORDER BY updated_at DESC, rowid DESC LIMIT 1");
  st.bind(1, order_no);
  if (!st.step()) return std::nullopt;
  Json row = cv::parse_object(st.text(4));
  row["order_no"] = st.int64(0);
  row["local_ref"] = _text_overlay(st.text(1), row, "local_ref", "");
  // An empty sync status reads as "synced" for a lookup by number, but as "pending" in
  // restaurant_order_by_local_ref().
  row["sync_status"] = st.text(2).empty() ? "synced" : st.text(2);
  row["status"] = _text_overlay(st.text(3), row, "status", "pending");
  return row;
}

std::optional<Json> RestaurantStore::restaurant_order_by_local_ref(
    const std::string& local_ref) const {
  const std::string ref = cv::trim(local_ref);
  if (ref.empty()) return std::nullopt;
  std::lock_guard<std::mutex> g(_read_lock);
  if (!_readable()) return std::nullopt;
  auto st = _reader->prepare(
      "SELECT order_no, sync_status, status, payload FROM restaurant_order_cache WHERE local_ref = "
      "? "
      "ORDER BY updated_at DESC, rowid DESC LIMIT 1");
  st.bind(1, ref);
  if (!st.step()) return std::nullopt;
  Json row = cv::parse_object(st.text(3));
  row["local_ref"] = ref;
  row["client_ref"] = ref;
  const std::int64_t no = st.int64(0);
  // The payload's number is used only while the column still has 0.
  row["order_no"] = no != 0 ? no : cv::to_int(cv::member(row, "order_no"));
  row["sync_status"] = st.text(1).empty() ? "pending" : st.text(1);
  row["status"] = _text_overlay(st.text(2), row, "status", "pending");
  return row;
}

std::int64_t RestaurantStore::restaurant_sync_count() const {
  std::lock_guard<std::mutex> g(_read_lock);
  if (!_readable()) return 0;
  return _db
      ->scalar_int("SELECT count(*) FROM restaurant_order_cache WHERE sync_status IS NOT 'synced'")
      .value_or(0);
}

int RestaurantStore::replace_restaurant_tables(const std::vector<Json>& rows) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return 0;
  SqliteTransaction tx(*_db);
  if (!tx.ok()) return _failed("table list write");
  // Tables gone from the floor go, unless an order of this till still sits there.
  if (!_db->exec("DELETE FROM restaurant_tables WHERE local_ref = ''"))
    return _failed("table list write");
  // After the delete, a conflict with an older row means a table this till holds. It gets the new
  // name and payload but keeps status, invoice and local_ref, so the offline order stays visible;
  // the other tables are inserted with the catalogue's values.
  auto keep = _db->prepare(
      "INSERT INTO restaurant_tables(t_id, name, status, invoice, local_ref, payload) "
      "VALUES(?, ?, ?, ?, '', ?) ON CONFLICT(t_id) DO UPDATE SET name = excluded.name, "
      "payload = excluded.payload");
  int n = 0;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const std::int64_t id = cv::to_int(cv::first_of(row, {"t_id", "table_id", "id"}));
    if (id <= 0) continue;
    keep.reset();
    keep.bind(1, id)
        .bind(2, cv::trim(cv::to_text(cv::member(row, "name"))))
        .bind(3, cv::to_int(cv::member(row, "status")))
        .bind(4, cv::to_int(cv::member(row, "invoice")))
        .bind(5, cv::dump(row));
    if (!keep.run()) return _failed("table list write");
    ++n;
  }
  if (!tx.commit()) return _failed("table list write");
  return n;
}

std::vector<OrderSnapshot> RestaurantStore::order_snapshots(bool only_unsynced) const {
  std::lock_guard<std::mutex> g(_read_lock);
  if (!_readable()) return {};
  // IS NOT also matches a NULL sync status, where <> would drop the row. An order whose state is
  // not recorded thus counts as unsynced and is not overlooked.
  auto st =
      _reader->prepare(std::string("SELECT order_no, local_ref, order_type, table_id, "
                                   "status, sync_status, payload FROM restaurant_order_cache") +
                       (only_unsynced ? " WHERE sync_status IS NOT 'synced'" : "") +
                       " ORDER BY updated_at DESC, rowid DESC");
  std::vector<OrderSnapshot> out;
  while (st.step()) {
    OrderSnapshot s;
    s.order_no = st.int64(0);
    s.local_ref = st.text(1);
    s.order_type = st.text(2);
    s.table_id = st.int64(3);
    s.status = st.text(4);
    s.sync_status = st.text(5);
    s.payload = cv::parse_object(st.text(6));
    out.push_back(std::move(s));
  }
  if (st.failed()) return {};
  return out;
}

}  // namespace kova::restaurant
