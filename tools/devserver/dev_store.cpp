/*
 * Opens the SQLite database behind the server, creates its tables and seeds it once. Small
 * persistent values live in the meta table as text under a key; the seeded flag and the settings
 * overrides are both kept there. Settings are never stored whole: reads combine the built-in
 * defaults with the saved overrides. The free functions at the end turn times into the text forms
 * the server uses.
 */
#include "dev_store.h"

#include <QDateTime>
#include <QDir>

#include "catalogue_seed.h"
#include "core/clock.h"
#include "server_options.h"

namespace kova::devserver {
namespace {

// IF NOT EXISTS lets this run on every open, but it also means an edited column does not reach a
// table that already exists in a database file. UNIQUE(tx, invoice_no) numbers each tx separately,
// so a sale and a return may share a number. In txn_log a client_txn_id can stand for one invoice
// only.
const char* SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS products (
  prod_id INTEGER PRIMARY KEY, code TEXT NOT NULL, barcode TEXT NOT NULL DEFAULT '',
  search TEXT NOT NULL, name TEXT NOT NULL, category_id INTEGER NOT NULL DEFAULT 0,
  payload TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS ix_products_code ON products(code);
CREATE INDEX IF NOT EXISTS ix_products_barcode ON products(barcode);
CREATE TABLE IF NOT EXISTS categories (t_id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS customers (
  t_id INTEGER PRIMARY KEY, name TEXT NOT NULL, mobile TEXT NOT NULL DEFAULT '',
  area_id INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL, payload TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS ix_customers_updated ON customers(updated_at);
CREATE TABLE IF NOT EXISTS bookers (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS areas (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS banks (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS invoice_series (tx TEXT PRIMARY KEY, last_no INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS invoices (
  id INTEGER PRIMARY KEY AUTOINCREMENT, tx TEXT NOT NULL, invoice_no INTEGER NOT NULL,
  client_txn_id TEXT NOT NULL DEFAULT '', offline_no TEXT NOT NULL DEFAULT '',
  terminal TEXT NOT NULL DEFAULT '', slip_day TEXT NOT NULL DEFAULT '', slip_seq INTEGER NOT NULL DEFAULT 0,
  saletype TEXT NOT NULL, customer_id INTEGER NOT NULL DEFAULT 0, party TEXT NOT NULL DEFAULT '',
  cash_phone TEXT NOT NULL DEFAULT '', fingerprint TEXT NOT NULL DEFAULT '',
  sub_total REAL NOT NULL, grand_total REAL NOT NULL, received REAL NOT NULL DEFAULT 0,
  created_at REAL NOT NULL, updated_at REAL NOT NULL, deleted INTEGER NOT NULL DEFAULT 0,
  replays INTEGER NOT NULL DEFAULT 0, payload TEXT NOT NULL, UNIQUE(tx, invoice_no));
CREATE INDEX IF NOT EXISTS ix_invoices_slip ON invoices(terminal, slip_day);
CREATE INDEX IF NOT EXISTS ix_invoices_offline_no ON invoices(offline_no);
CREATE INDEX IF NOT EXISTS ix_invoices_fingerprint ON invoices(fingerprint);
CREATE TABLE IF NOT EXISTS txn_log (
  client_txn_id TEXT PRIMARY KEY, tx TEXT NOT NULL, invoice_no INTEGER NOT NULL, created_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS temp_invoices (
  id INTEGER PRIMARY KEY AUTOINCREMENT, tx TEXT NOT NULL, customer_name TEXT NOT NULL DEFAULT '',
  item_count INTEGER NOT NULL DEFAULT 0, amount REAL NOT NULL DEFAULT 0, updated_at TEXT NOT NULL,
  payload TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS terminals (
  device_id TEXT PRIMARY KEY, code TEXT NOT NULL UNIQUE, hostname TEXT NOT NULL DEFAULT '',
  claimed_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS restaurant_tables (
  t_id INTEGER PRIMARY KEY, name TEXT NOT NULL, capacity INTEGER NOT NULL DEFAULT 4,
  status INTEGER NOT NULL DEFAULT 0, invoice INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS restaurant_orders (
  order_no INTEGER PRIMARY KEY AUTOINCREMENT, local_ref TEXT NOT NULL DEFAULT '',
  order_type TEXT NOT NULL, status TEXT NOT NULL, table_id INTEGER NOT NULL DEFAULT 0,
  kot_batches INTEGER NOT NULL DEFAULT 0, created_at REAL NOT NULL, updated_at REAL NOT NULL,
  header TEXT NOT NULL, items TEXT NOT NULL, totals TEXT NOT NULL, settlement TEXT NOT NULL DEFAULT '{}');
CREATE INDEX IF NOT EXISTS ix_restaurant_orders_ref ON restaurant_orders(local_ref);
CREATE INDEX IF NOT EXISTS ix_restaurant_orders_type ON restaurant_orders(order_type, status);
CREATE TABLE IF NOT EXISTS kot_batches (
  order_no INTEGER NOT NULL, batch_no INTEGER NOT NULL, created_at REAL NOT NULL, items TEXT NOT NULL,
  PRIMARY KEY(order_no, batch_no));
)SQL";

}  // namespace

// On failure returns false with the reason in *error, so error must not be null. Order matters:
// the tables must exist before the seeded flag can be read.
bool DevStore::open(const ServerOptions& options, std::string* error) {
  // The mutex is recursive because meta and set_meta lock it again on this same thread.
  std::lock_guard<std::recursive_mutex> g(_mutex);
  const std::string path =
      options.data_dir.empty() ? ":memory:" : options.data_dir + "/devserver.db";
  if (!options.data_dir.empty()) QDir().mkpath(QString::fromStdString(options.data_dir));
  if (!_db.open(path)) {
    *error = "cannot open " + path + ": " + _db.last_error();
    return false;
  }
  // Only for a file, since an in-memory database cannot use a write-ahead log.
  if (!options.data_dir.empty()) _db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  if (!_db.exec(SCHEMA)) {
    *error = "cannot create the schema: " + _db.last_error();
    return false;
  }
  // A database file is seeded once; starting later with other product or customer counts leaves
  // its rows as they are.
  if (meta("seeded").empty()) {
    // The rows and the flag are committed together, so an interrupted seeding leaves no flag and
    // the next open starts over. One transaction also spares a disk sync for every row.
    SqliteTransaction tx(_db);
    seed_demo_tenant(_db, options.seed_products, options.seed_customers);
    set_meta("seeded", "1");
    if (!tx.commit()) {
      *error = "cannot seed the demo tenant: " + _db.last_error();
      return false;
    }
  }
  return true;
}

// def is returned only when the key has no row; a stored empty text comes back empty.
std::string DevStore::meta(const std::string& key, const std::string& def) {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  SqliteStmt st = _db.prepare("SELECT value FROM meta WHERE key = ?");
  st.bind(1, key);
  return st.step() ? st.text(0) : def;
}

void DevStore::set_meta(const std::string& key, const std::string& value) {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  SqliteStmt st = _db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)");
  st.bind(1, key).bind(2, value);
  st.run();
}

// Overrides replace whole top-level values: a stored zero_stock_allow of false wins over the
// default true, and other keys keep their defaults. Parsing is told not to throw, so unreadable
// text gives a non-object and the defaults stand alone.
Json DevStore::settings() {
  Json s = default_tenant_settings();
  const Json overrides = Json::parse(meta("settings_overrides", "{}"), nullptr, false);
  if (overrides.is_object()) {
    for (auto it = overrides.begin(); it != overrides.end(); ++it) s[it.key()] = it.value();
  }
  return s;
}

// The lock covers both the read and the write, so two merges at once cannot lose each other's
// keys. Keys from earlier calls stay: {"a": 1} followed by {"b": 2} stores both. overrides must be
// an object, because it.key() throws on an array.
void DevStore::merge_settings(const Json& overrides) {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  Json current = Json::parse(meta("settings_overrides", "{}"), nullptr, false);
  if (!current.is_object()) current = Json::object();
  for (auto it = overrides.begin(); it != overrides.end(); ++it) current[it.key()] = it.value();
  set_meta("settings_overrides", current.dump());
}

double now_unix() { return Clock::current().unix_seconds(); }

// The clock text has milliseconds, and the added zeros make six digits: .123 becomes .123000. This
// matches the shape of the seeded updated_at stamps, so the texts sort in time order.
std::string now_iso_micro() {
  const QDateTime t = Clock::current().now();
  return (t.toString("yyyy-MM-ddTHH:mm:ss.zzz") + "000").toStdString();
}

// Scaling to milliseconds before the cast keeps the fraction of a second. The day follows the
// machine's time zone, so one instant can give different dates on different machines.
std::string local_date_text(double unix_seconds) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unix_seconds * 1000))
      .toString("yyyy-MM-dd")
      .toStdString();
}

// Uses the same conversion as local_date_text, so the date part of both always agrees for the same
// instant.
std::string local_datetime_text(double unix_seconds) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unix_seconds * 1000))
      .toString("yyyy-MM-dd HH:mm:ss")
      .toStdString();
}

}  // namespace kova::devserver
