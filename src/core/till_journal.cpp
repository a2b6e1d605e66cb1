/*
 * Keeps one row per sale in SQLite, keyed by client transaction id, with its payments in a second
 * table. Recording and editing share one upsert path; pushing and discarding only change the row's
 * state. Before a write that can move money, the sale's effect on an already closed shift is read,
 * and after the write the difference is passed on as an adjustment, in the same transaction.
 * Failed writes are counted in memory and added to the open shift's row by a later successful
 * write. Public methods take the recursive lock and call each other while holding it.
 */
#include "core/till_journal.h"

#include <filesystem>

#include "core/clock.h"
#include "core/os_files.h"
#include "core/sha256.h"
#include "core/sqlite_db.h"

namespace kova {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

double _now() { return Clock::current().unix_seconds(); }

// Letters and digits as they are, every other byte as "_" and two hex digits, so the part
// is a plain, unique file-name piece; a long one is cut and made unique by a digest.
std::string _name_part(const std::string& text) {
  static const char* const HEX = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out.push_back(ch);
    } else {
      out.push_back('_');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  if (out.empty()) return "_";
  if (out.size() > 40) out = out.substr(0, 24) + "_" + sha256_hex(text).substr(0, 16);
  return out;
}

}  // namespace

std::string TillJournal::file_for(const std::string& folder, const std::string& tenant,
                                  const std::string& branch, const std::string& counter) {
  const std::string name = "till-journal-" + _name_part(tenant) + "-" + _name_part(branch) + "-" +
                           _name_part(counter) + ".db";
  return (std::filesystem::u8path(folder) / std::filesystem::u8path(name)).u8string();
}

TillJournal::TillJournal(std::string path) : _path(std::move(path)) {}

TillJournal::~TillJournal() { close(); }

// Can be called again: an earlier connection is closed first. On failure the closed SqliteDb
// object is kept, because last_error() reads the reason from it.
bool TillJournal::open() {
  Lock lock(_lock);
  close();
  _db = std::make_unique<SqliteDb>();
  if (!_db->open(_path)) return false;  // owner-only: SqliteDb readies the file so
  std::string mode;
  {
    SqliteStmt st = _db->prepare("PRAGMA journal_mode=WAL");
    if (st.step()) mode = st.text(0);
  }
  if (mode != "wal" || !_db->exec("PRAGMA synchronous=FULL") || !_apply_schema()) {
    if (mode != "wal" && _db->last_error().empty()) _db->note_error("journal_mode");
    _db->close();
    return false;
  }
  return true;
}

bool TillJournal::is_open() const {
  Lock lock(_lock);
  return _db && _db->is_open();
}

void TillJournal::close() {
  Lock lock(_lock);
  if (_db) _db->close();
}

std::string TillJournal::last_error() const {
  Lock lock(_lock);
  if (!_db) return "the till journal is not open";
  if (!_db->is_open() && _db->last_error().empty()) return "the till journal is not open";
  return _db->last_error();
}

// Returns false so that a caller can count, describe and leave in one statement. The error text is
// read while the caller's statement and transaction still exist, before their clean-up could
// change it. Call it with the lock held.
bool TillJournal::_failed(const std::string& what) const {
  ++_unrecorded;
  _problem = what + ": " + last_error();
  return false;
}

void TillJournal::_flush_unrecorded() {
  if (_unrecorded == 0) return;
  SqliteStmt st = _db->prepare("UPDATE shifts SET unrecorded = unrecorded + ? WHERE is_open = 1");
  st.bind(1, static_cast<std::int64_t>(_unrecorded));
  // With no shift open the update touches no row, so the count stays in memory until a later write
  // finds an open shift.
  if (st.run() && _db->changes() > 0) {
    _unrecorded = 0;
    _problem.clear();
  }
}

// `key_where` is the series (tx) and `key_no` the invoice number of an edit; an empty `key_where`
// means the sale is found by its own id. Each early return leaves the transaction uncommitted, so
// a sale is never stored with only part of its payments.
bool TillJournal::_write_sale(const JournalSale& s, const std::string& key_where,
                              std::int64_t key_no) {
  Lock lock(_lock);
  if (!is_open()) return _failed("sale " + s.client_txn_id + " not recorded");
  SqliteTransaction tx(*_db);
  if (!tx.ok()) return _failed("sale " + s.client_txn_id + " not recorded");
  std::string key = s.client_txn_id;
  if (!key_where.empty()) {  // an edit finds its invoice's row
    SqliteStmt find = _db->prepare(
        "SELECT client_txn_id FROM sales WHERE tx = ? AND invoice_no = ? AND status <> "
        "'discarded' ORDER BY rowid DESC LIMIT 1");
    find.bind(1, key_where).bind(2, key_no);
    if (find.step()) key = find.text(0);
    // A step without a row means either no match or an error. No match keeps the sale's own id and
    // adds a new row; an error must stop here, or the edit could be stored as a second sale.
    if (find.failed()) return _failed("edit of invoice " + std::to_string(key_no));
  }
  // Must come before the upsert, which overwrites the figures this reads.
  const auto before = _closed_effect(key);
  const double now = _now();
  // A new row takes the open shift, or 0 when there is none. On conflict, shift_id and at are not
  // in the update list, so the sale stays in its first shift. A late "queued" record cannot undo a
  // push: a row with invoice 812 and status "pushed", written again as "queued" with invoice 0,
  // keeps both 812 and "pushed".
  SqliteStmt up = _db->prepare(
      "INSERT INTO sales(client_txn_id, shift_id, at, tx, saletype, invoice_no, slip_no, status, "
      "grand_total, change_given, credit, updated_at) VALUES (?1, COALESCE((SELECT id FROM shifts "
      "WHERE is_open = 1), 0), ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
      "ON CONFLICT(client_txn_id) DO UPDATE SET tx = excluded.tx, saletype = excluded.saletype, "
      "invoice_no = CASE WHEN excluded.invoice_no > 0 THEN excluded.invoice_no ELSE "
      "sales.invoice_no END, "
      "slip_no = CASE WHEN excluded.slip_no <> '' THEN excluded.slip_no ELSE sales.slip_no END, "
      "status = CASE WHEN excluded.status = 'queued' AND sales.invoice_no > 0 THEN sales.status "
      "ELSE excluded.status END, "
      "grand_total = excluded.grand_total, change_given = excluded.change_given, "
      "credit = excluded.credit, updated_at = excluded.updated_at");
  up.bind(1, key)
      .bind(2, s.at > 0 ? s.at : now)
      .bind(3, s.tx)
      .bind(4, s.saletype)
      .bind(5, s.invoice_no)
      .bind(6, s.slip_no)
      .bind(7, s.status)
      .bind(8, s.grand_total)
      .bind(9, s.change)
      .bind(10, s.credit)
      .bind(11, now);
  if (!up.run()) return _failed("sale " + key + " not recorded");
  // Old payments go first, so an account the edited sale no longer uses does not keep its amount.
  SqliteStmt clear = _db->prepare("DELETE FROM sale_payments WHERE client_txn_id = ?");
  clear.bind(1, key);
  if (!clear.run()) return _failed("sale " + key + " not recorded");
  for (const auto& [account, amount] : s.payments) {
    // Shift and series are copied from the stored sale, not from the open shift, so payments stay
    // with the shift the sale was first made in.
    SqliteStmt pay = _db->prepare(
        "INSERT INTO sale_payments(client_txn_id, account_id, amount, shift_id, tx) SELECT ?1, "
        "?2, ?3, shift_id, tx FROM sales WHERE client_txn_id = ?1");
    pay.bind(1, key).bind(2, account).bind(3, amount);
    if (!pay.run()) return _failed("sale " + key + " not recorded");
  }
  if (before && !_adjust(key, *before)) return _failed("sale " + key + " not recorded");
  _flush_unrecorded();
  if (!tx.commit()) return _failed("sale " + key + " not recorded");
  return true;
}

bool TillJournal::record_sale(const JournalSale& sale) { return _write_sale(sale, {}, 0); }

// The series to search is the sale's own tx; with an empty tx the search is skipped and the client
// transaction id decides.
bool TillJournal::record_edit(std::int64_t invoice_no, const JournalSale& sale) {
  JournalSale s = sale;
  if (s.invoice_no == 0) s.invoice_no = invoice_no;
  return _write_sale(s, s.tx, invoice_no);
}

// Changes no amounts, so it needs no closed-shift adjustment, and its single update needs no
// explicit transaction. A discarded sale stays discarded.
bool TillJournal::mark_pushed(const std::string& client_txn_id, std::int64_t invoice_no) {
  Lock lock(_lock);
  if (!is_open()) return _failed("pushed sale " + client_txn_id + " not recorded");
  SqliteStmt st = _db->prepare(
      "UPDATE sales SET status = 'pushed', invoice_no = ?, updated_at = ? WHERE client_txn_id = "
      "? AND status <> 'discarded'");
  st.bind(1, invoice_no).bind(2, _now()).bind(3, client_txn_id);
  if (!st.run()) return _failed("pushed sale " + client_txn_id + " not recorded");
  // Has to be read before _flush_unrecorded(), whose own update would replace the count. An
  // unknown id is not counted as a failed write.
  if (_db->changes() == 0) return false;  // not a sale this journal holds
  _flush_unrecorded();
  return true;
}

bool TillJournal::mark_discarded(const std::string& client_txn_id) {
  Lock lock(_lock);
  if (!is_open()) return _failed("discarded sale " + client_txn_id + " not recorded");
  SqliteTransaction tx(*_db);
  // Taken while the sale still counts as money; once the status changes, the earlier effect could
  // no longer be read from the row.
  const auto before = _closed_effect(client_txn_id);
  SqliteStmt st =
      _db->prepare("UPDATE sales SET status = 'discarded', updated_at = ? WHERE client_txn_id = ?");
  st.bind(1, _now()).bind(2, client_txn_id);
  if (!tx.ok() || !st.run()) return _failed("discarded sale " + client_txn_id + " not recorded");
  if (_db->changes() == 0) return false;
  if (before && !_adjust(client_txn_id, *before))
    return _failed("discarded sale " + client_txn_id + " not recorded");
  _flush_unrecorded();
  if (!tx.commit()) return _failed("discarded sale " + client_txn_id + " not recorded");
  return true;
}

std::optional<JournalSale> TillJournal::sale(const std::string& client_txn_id) const {
  Lock lock(_lock);
  if (!is_open()) return std::nullopt;
  SqliteStmt st = _db->prepare(
      "SELECT tx, saletype, invoice_no, slip_no, status, grand_total, change_given, credit, at "
      "FROM sales WHERE client_txn_id = ?");
  st.bind(1, client_txn_id);
  if (!st.step()) return std::nullopt;
  JournalSale s;
  s.client_txn_id = client_txn_id;
  s.tx = st.text(0);
  s.saletype = st.text(1);
  s.invoice_no = st.int64(2);
  s.slip_no = st.text(3);
  s.status = st.text(4);
  s.grand_total = st.int64(5);
  s.change = st.int64(6);
  s.credit = st.int64(7);
  s.at = st.real(8);
  SqliteStmt pay =
      _db->prepare("SELECT account_id, amount FROM sale_payments WHERE client_txn_id = ?");
  pay.bind(1, client_txn_id);
  while (pay.step()) s.payments[pay.int64(0)] = pay.int64(1);
  // A payment list cut short by an error would look like a complete sale, so nothing is returned
  // instead.
  if (pay.failed()) return std::nullopt;
  return s;
}

}  // namespace kova
