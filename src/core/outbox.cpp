/*
 * Keeps offline sales in an SQLite file, one row per client_txn_id, with the sale as JSON text
 * beside a few summary columns. A row starts as pending and is marked sent, failed or unknown;
 * requeue brings the last two back to pending. open must succeed first: until then writes return
 * false, and reads return nothing, zeros or the caller's fallback. Database work runs under the
 * recursive _lock, so methods can call one another while holding it, as enqueue calls get.
 */
#include "core/outbox.h"

#include <limits>
#include <tuple>

#include "core/clock.h"
#include "core/settings.h"
#include "core/sqlite_db.h"

namespace kova {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Runs at each open and creates only what is absent; a table that already exists is not altered,
// so a column added here does not reach an existing file. AUTOINCREMENT never reuses an id, which
// lets the queries use id as the order of queueing.
const char* const SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  client_txn_id TEXT UNIQUE,
  offline_no TEXT,
  terminal TEXT,
  tx TEXT,
  saletype TEXT,
  customer_name TEXT,
  item_count INTEGER,
  total_amount REAL,
  payload TEXT,
  status TEXT,
  attempts INTEGER DEFAULT 0,
  last_error TEXT,
  invoice_no INTEGER DEFAULT 0,
  created_at REAL,
  updated_at REAL
);
CREATE INDEX IF NOT EXISTS ix_outbox_status ON outbox(status);
CREATE INDEX IF NOT EXISTS ix_outbox_slip ON outbox(offline_no);
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
)sql";

// _read_row reads by position, so a column inserted here shifts the later indexes there. The
// trailing space lets _rows append its condition directly.
const char* const ROW_COLUMNS =
    "SELECT id, client_txn_id, offline_no, terminal, tx, saletype, customer_name, item_count, "
    "total_amount, payload, status, attempts, last_error, invoice_no, created_at, updated_at FROM "
    "outbox ";

double _now() { return Clock::current().unix_seconds(); }

// Never throws: text that is not valid UTF-8 is written with replacement characters.
std::string _encode(const Json& payload) {
  return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json _decode(const std::string& text) {
  if (text.empty()) return Json::object();
  // Parsing without exceptions: damaged text becomes an empty object, and the row's other columns
  // remain readable.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Json::object();
  return j;
}

// The first `max_chars` characters (code points) of UTF-8 text.
std::string _truncate_chars(const std::string& text, int max_chars) {
  int chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
    // falls where the next character starts: with a limit of 2, "aéb" is cut at byte 3 and gives
    // "aé".
    if ((c & 0xC0) != 0x80) {
      if (chars == max_chars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

std::int64_t _as_int(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Checked before the cast, which is undefined for a value that does not fit. The fraction is
    // dropped: 12.9 gives 12.
    if (d >= -9.0e18 && d <= 9.0e18) return static_cast<std::int64_t>(d);
    return 0;
  }
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // Eighteen digits cannot overflow 64 bits, so the loop needs no check of its own. "0123" gives
    // 123; "-5" and "12a" give 0.
    if (s.empty() || s.size() > 18) return 0;
    std::int64_t n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return n;
  }
  return 0;
}

// In the order of ROW_COLUMNS.
OutboxRow _read_row(const SqliteStmt& st) {
  OutboxRow r;
  r.id = st.int64(0);
  r.client_txn_id = st.text(1);
  r.offline_no = st.text(2);
  r.terminal = st.text(3);
  r.tx = st.text(4);
  r.saletype = st.text(5);
  r.customer_name = st.text(6);
  r.item_count = st.int64(7);
  r.total_amount = st.real(8);
  r.payload = _decode(st.text(9));
  r.status = st.text(10);
  r.attempts = st.int64(11);
  r.last_error = st.text(12);
  r.invoice_no = st.int64(13);
  r.created_at = st.real(14);
  r.updated_at = st.real(15);
  return r;
}

}  // namespace

// Compares every listed column, times and payload included, through references rather than copies.
// A field added to OutboxRow counts only once it is listed here.
bool operator==(const OutboxRow& a, const OutboxRow& b) {
  const auto columns = [](const OutboxRow& r) {
    return std::tie(r.id, r.client_txn_id, r.offline_no, r.terminal, r.tx, r.saletype,
                    r.customer_name, r.item_count, r.total_amount, r.payload, r.status, r.attempts,
                    r.last_error, r.invoice_no, r.created_at, r.updated_at);
  };
  return columns(a) == columns(b);
}

// Only works out the path; the database is not touched before open.
Outbox::Outbox(std::string folder) {
  _path = folder.empty() ? config_file(FILE_NAME) : folder + "/" + FILE_NAME;
}

Outbox::~Outbox() { close(); }

bool Outbox::open() {
  Lock lock(_lock);
  // Makes open repeatable: an earlier connection is closed before the new one takes its place.
  close();
  _refusal.clear();
  auto db = std::make_unique<SqliteDb>();
  if (!db->open(_path)) {
    _db = std::move(db);  // keeps the message for last_error(); handle is closed
    return false;
  }
  _db = std::move(db);
  std::string mode;
  {
    SqliteStmt st = _db->prepare("PRAGMA journal_mode=WAL");
    if (st.step()) mode = st.text(0);
  }
  // With FULL, each commit in WAL mode is synced to disk, so a stored sale survives a power cut.
  // It is set before the schema because SQLite does not allow the change inside a transaction.
  if (mode != "wal" || !_db->exec("PRAGMA synchronous=FULL") || !_apply_schema()) {
    // A refused mode switch may leave no message, so one is noted to keep last_error from being
    // empty.
    if (mode != "wal" && _db->last_error().empty()) _db->note_error("journal_mode");
    _db->close();
    return false;
  }
  return true;
}

bool Outbox::_apply_schema() {
  // One transaction covers both tables and the indexes, so a failure halfway does not leave part
  // of the schema behind.
  SqliteTransaction tx(*_db);
  if (!tx.ok() || !_db->exec(SCHEMA)) return false;
  return tx.commit();
}

bool Outbox::is_open() const {
  Lock lock(_lock);
  return _db && _db->is_open();
}

void Outbox::close() {
  Lock lock(_lock);
  if (_db) _db->close();
}

std::string Outbox::last_error() const {
  Lock lock(_lock);
  // A refusal by enqueue is not a database error, so it is held apart and takes precedence. It is
  // cleared when enqueue or open next starts.
  if (!_refusal.empty()) return _refusal;
  return _db ? _db->last_error() : std::string();
}

std::optional<std::string> Outbox::get_meta(const std::string& key,
                                            std::optional<std::string> fallback) const {
  Lock lock(_lock);
  if (!is_open()) return fallback;
  SqliteStmt st = _db->prepare("SELECT value FROM meta WHERE key = ?");
  st.bind(1, key);
  // A key stored with an empty value returns that empty text, not the fallback.
  if (st.step()) return st.text(0);
  return fallback;
}

bool Outbox::set_meta(const std::string& key, const Json& value) {
  std::string text;
  // Strings are stored bare, without JSON quotes, null as empty text and other values as JSON: 5
  // becomes "5" and true becomes "true".
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (!value.is_null()) {
    text = _encode(value);
  }
  Lock lock(_lock);
  if (!is_open()) return false;
  SqliteStmt st = _db->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)");
  st.bind(1, key).bind(2, text);
  return st.run();
}

bool Outbox::enqueue(const std::string& client_txn_id, const std::string& offline_no,
                     const std::string& terminal, const std::string& tx,
                     const std::string& saletype, const Json& payload,
                     const std::string& customer_name, std::int64_t item_count,
                     double total_amount) {
  const std::string body = _encode(payload);
  Lock lock(_lock);
  _refusal.clear();
  if (!is_open()) return false;
  // Looked up first to give a reason that names the slip and its status, which a constraint error
  // would not. get takes _lock again, which works because the mutex is recursive.
  if (const auto existing = get(client_txn_id)) {
    _refusal = "this sale is already in the offline queue as slip " + existing->offline_no + " (" +
               existing->status + ")";
    return false;
  }
  const double now = _now();
  // A plain insert: the unique client_txn_id makes the database itself refuse a second row.
  SqliteStmt st = _db->prepare(
      "INSERT INTO outbox(client_txn_id, offline_no, terminal, tx, saletype, customer_name, "
      "item_count, total_amount, payload, status, attempts, last_error, invoice_no, created_at, "
      "updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '', 0, ?, ?)");
  // Twelve values for fifteen columns: attempts, last_error and invoice_no are literals in the
  // statement, so positions 11 and 12 are the two times.
  st.bind(1, client_txn_id)
      .bind(2, offline_no)
      .bind(3, terminal)
      .bind(4, tx)
      .bind(5, saletype)
      .bind(6, customer_name)
      .bind(7, item_count)
      .bind(8, total_amount)
      .bind(9, body)
      .bind(10, PENDING)
      .bind(11, now)
      .bind(12, now);
  return st.run();
}

// The status condition keeps an edit from changing a row that is no longer pending. The id does
// not change, so the sale keeps its place in the queue.
bool Outbox::update_payload(const std::string& client_txn_id, const Json& payload,
                            const std::string& customer_name, std::int64_t item_count,
                            double total_amount) {
  const std::string body = _encode(payload);
  Lock lock(_lock);
  if (!is_open()) return false;
  SqliteStmt st = _db->prepare(
      "UPDATE outbox SET payload = ?, customer_name = ?, item_count = ?, total_amount = ?, "
      "updated_at = ? "
      "WHERE client_txn_id = ? AND status = ?");
  st.bind(1, body).bind(2, customer_name).bind(3, item_count).bind(4, total_amount).bind(5, _now());
  st.bind(6, client_txn_id).bind(7, PENDING);
  return st.run();
}

bool Outbox::discard(const std::string& client_txn_id) {
  Lock lock(_lock);
  if (!is_open()) return false;
  // Only a pending row matches; a failed or unknown one stays until it has been requeued.
  SqliteStmt st = _db->prepare("DELETE FROM outbox WHERE client_txn_id = ? AND status = ?");
  st.bind(1, client_txn_id).bind(2, PENDING);
  return st.run();
}

// Has no condition on the old status, because a lookup can also prove an unknown row to be stored.
// The invoice number may be a number or digits as text; anything unreadable is stored as 0.
bool Outbox::mark_sent(const std::string& client_txn_id, const Json& invoice_no) {
  Lock lock(_lock);
  if (!is_open()) return false;
  SqliteStmt st = _db->prepare(
      "UPDATE outbox SET status = ?, invoice_no = ?, last_error = '', updated_at = ? WHERE "
      "client_txn_id = ?");
  st.bind(1, SENT).bind(2, _as_int(invoice_no)).bind(3, _now()).bind(4, client_txn_id);
  return st.run();
}

// Each failed or unknown result adds one to attempts. A send that found the server offline does
// not come through here and is not counted.
bool Outbox::_mark(const std::string& client_txn_id, const char* status, const std::string& error) {
  Lock lock(_lock);
  if (!is_open()) return false;
  SqliteStmt st = _db->prepare(
      "UPDATE outbox SET status = ?, attempts = attempts + 1, last_error = ?, updated_at = ? "
      "WHERE client_txn_id = ?");
  st.bind(1, status)
      .bind(2, _truncate_chars(error, LAST_ERROR_MAX_CHARS))
      .bind(3, _now())
      .bind(4, client_txn_id);
  return st.run();
}

bool Outbox::mark_failed(const std::string& client_txn_id, const std::string& error) {
  return _mark(client_txn_id, FAILED, error);
}

bool Outbox::mark_unknown(const std::string& client_txn_id, const std::string& error) {
  return _mark(client_txn_id, UNKNOWN, error);
}

// The status list keeps a sent row from going back in the queue and out a second time. attempts is
// kept, and with its old id the row goes ahead of newer sales.
bool Outbox::requeue(const std::string& client_txn_id) {
  Lock lock(_lock);
  if (!is_open()) return false;
  SqliteStmt st = _db->prepare(
      "UPDATE outbox SET status = ?, last_error = '', updated_at = ? WHERE client_txn_id = ? AND "
      "status IN (?, ?)");
  st.bind(1, PENDING).bind(2, _now()).bind(3, client_txn_id).bind(4, FAILED).bind(5, UNKNOWN);
  return st.run();
}

// where_order becomes part of the SQL, so it must be fixed text; values go through args. They fill
// the first placeholders, and the limit takes the last.
std::vector<OutboxRow> Outbox::_rows(const std::string& where_order,
                                     const std::vector<std::string>& args, int limit) const {
  std::vector<OutboxRow> rows;
  Lock lock(_lock);
  if (!is_open()) return rows;
  SqliteStmt st = _db->prepare(std::string(ROW_COLUMNS) + where_order + " LIMIT ?");
  int i = 1;
  for (const auto& a : args) st.bind(i++, a);
  st.bind(i, static_cast<std::int64_t>(limit));
  while (st.step()) rows.push_back(_read_row(st));
  // A read that breaks off gives no rows at all, so a caller never takes part of a list for the
  // whole.
  if (st.failed()) rows.clear();
  return rows;
}

std::vector<OutboxRow> Outbox::pending(int limit) const {
  // Oldest first, so sales are sent in the order they were queued.
  return _rows("WHERE status = ? ORDER BY id ASC", {PENDING}, limit);
}

std::vector<OutboxRow> Outbox::by_status(const std::string& status, int limit) const {
  return _rows("WHERE status = ? ORDER BY id DESC", {status}, limit);
}

std::vector<OutboxRow> Outbox::recent(int limit) const {
  return _rows("ORDER BY id DESC", {}, limit);
}

std::vector<OutboxRow> Outbox::unsent(int limit) const {
  // IS NOT also matches a row whose status is NULL, which <> would leave out.
  return _rows("WHERE status IS NOT ? ORDER BY id ASC", {SENT}, limit);
}

std::optional<OutboxRow> Outbox::get(const std::string& client_txn_id) const {
  auto rows = _rows("WHERE client_txn_id = ?", {client_txn_id}, 1);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::optional<OutboxRow> Outbox::find_slip(const std::string& slip_no) const {
  // The column is not unique, so the oldest match wins. NOCASE folds ASCII letters only:
  // "off-a-310407-7" finds "OFF-A-310407-7".
  auto rows = _rows("WHERE offline_no = ? COLLATE NOCASE ORDER BY id ASC", {slip_no}, 1);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::map<std::string, std::int64_t> Outbox::counts() const {
  // The four known statuses start at 0, so they are present even in an empty or closed outbox;
  // needs_attention relies on this, as at() throws on a missing key.
  std::map<std::string, std::int64_t> out{{PENDING, 0}, {SENT, 0}, {UNKNOWN, 0}, {FAILED, 0}};
  Lock lock(_lock);
  if (!is_open()) return out;
  SqliteStmt st = _db->prepare("SELECT COALESCE(status, ''), COUNT(*) FROM outbox GROUP BY status");
  // NULL and empty statuses are separate groups that both read as "", so their counts are added.
  // Collecting them apart from out means a failed read returns plain zeros, not half a count.
  std::map<std::string, std::int64_t> found;
  while (st.step()) found[st.text(0)] += st.int64(1);
  if (st.failed()) return out;
  for (const auto& [status, n] : found) out[status] = n;
  return out;
}

std::int64_t Outbox::needs_attention() const {
  const auto c = counts();
  return c.at(PENDING) + c.at(UNKNOWN) + c.at(FAILED);
}

double Outbox::pending_total() const {
  Lock lock(_lock);
  if (!is_open()) return 0.0;
  SqliteStmt st =
      _db->prepare("SELECT COALESCE(SUM(total_amount), 0.0) FROM outbox WHERE status = ?");
  st.bind(1, PENDING);
  return st.step() ? st.real(0) : 0.0;
}

// Finds the highest number after the prefix, whatever the row's status. For "OFF-A-310407-", 13
// characters long, the slip "OFF-A-310407-12" leaves "12". Numbers are compared as integers, since
// as text "9" would rank above "12".
std::int64_t Outbox::max_seq_for(const std::string& prefix) const {
  std::int64_t best = 0;
  Lock lock(_lock);
  if (!is_open()) return 0;
  // substr rather than LIKE: a terminal code may hold % or _.
  SqliteStmt st = _db->prepare(
      "SELECT substr(offline_no, length(?1) + 1) FROM outbox WHERE substr(offline_no, 1, "
      "length(?1)) = ?1");
  st.bind(1, prefix);
  while (st.step()) {
    const std::string rest = st.text(0);
    // A suffix that is empty, has other characters or is too long to fit 64 bits for certain is
    // skipped, not treated as an error.
    if (rest.empty() || rest.size() > 18) continue;
    std::int64_t n = 0;
    bool digits = true;
    for (char c : rest) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (digits && n > best) best = n;
  }
  // After a failed read the result is 0, the same as for no match, so _prime_for then relies on
  // the server's reply and its own counter.
  if (st.failed()) return 0;
  return best;
}

bool Outbox::purge_old_sent(int days) {
  Lock lock(_lock);
  if (!is_open()) return false;
  SqliteStmt st = _db->prepare("DELETE FROM outbox WHERE status = ? AND updated_at < ?");
  // For a sent row updated_at is normally the time it was marked sent, so the age counts from
  // delivery, not from the sale. With 7 days the limit lies 604800 seconds back.
  st.bind(1, SENT).bind(2, _now() - static_cast<double>(days) * 86400.0);
  return st.run();
}

}  // namespace kova
