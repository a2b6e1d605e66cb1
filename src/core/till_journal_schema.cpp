// The till journal's tables, and how a journal written by an earlier version of the till
// is brought up to date when it is opened.
#include "core/sqlite_db.h"
#include "core/till_journal.h"

namespace kova {
namespace {

// A shift's is_open is 1 while it is open and NULL once it is closed. UNIQUE lets NULL repeat but
// not 1, so any number of closed shifts can stand beside a single open one; writing 0 for closed
// would fail at the second close. IF NOT EXISTS leaves a table already in the journal as it is, so
// a column added here also needs an upgrade step for older journals.
const char* const TABLES = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS shifts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  is_open INTEGER UNIQUE,
  opened_at REAL NOT NULL,
  opened_by TEXT NOT NULL DEFAULT '',
  opening_float INTEGER NOT NULL DEFAULT 0,
  closed_at REAL,
  closed_by TEXT NOT NULL DEFAULT '',
  unrecorded INTEGER NOT NULL DEFAULT 0,
  z_report TEXT
);
CREATE TABLE IF NOT EXISTS sales (
  client_txn_id TEXT PRIMARY KEY,
  shift_id INTEGER NOT NULL DEFAULT 0,
  at REAL NOT NULL,
  tx TEXT NOT NULL,
  saletype TEXT NOT NULL,
  invoice_no INTEGER NOT NULL DEFAULT 0,
  slip_no TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL,
  grand_total INTEGER NOT NULL DEFAULT 0,
  change_given INTEGER NOT NULL DEFAULT 0,
  credit INTEGER NOT NULL DEFAULT 0,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS sale_payments (
  client_txn_id TEXT NOT NULL,
  account_id INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  shift_id INTEGER NOT NULL DEFAULT 0,
  tx TEXT NOT NULL DEFAULT 'sale',
  PRIMARY KEY (client_txn_id, account_id)
);
CREATE TABLE IF NOT EXISTS adjustments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  shift_id INTEGER NOT NULL,
  at REAL NOT NULL,
  client_txn_id TEXT NOT NULL,
  from_shift INTEGER NOT NULL,
  tx TEXT NOT NULL,
  invoice_no INTEGER NOT NULL DEFAULT 0,
  slip_no TEXT NOT NULL DEFAULT '',
  account_id INTEGER NOT NULL,
  amount INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS shift_totals (
  shift_id INTEGER NOT NULL,
  status TEXT NOT NULL,
  tx TEXT NOT NULL,
  saletype TEXT NOT NULL,
  n INTEGER NOT NULL,
  grand_total INTEGER NOT NULL,
  change_given INTEGER NOT NULL,
  credit INTEGER NOT NULL,
  PRIMARY KEY (shift_id, status, tx, saletype)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS payment_totals (
  shift_id INTEGER NOT NULL,
  tx TEXT NOT NULL,
  account_id INTEGER NOT NULL,
  n INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (shift_id, tx, account_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS cash_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  shift_id INTEGER NOT NULL,
  at REAL NOT NULL,
  kind TEXT NOT NULL,
  amount INTEGER NOT NULL,
  reason TEXT NOT NULL,
  moved_by TEXT NOT NULL
);
)sql";

// A payment row carries its sale's shift and kind, copied when it is written, so that the
// reports sum a shift's payments from one index without a join.
const char* const PAYMENTS_GAIN_THEIR_SHIFT = R"sql(
ALTER TABLE sale_payments ADD COLUMN shift_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sale_payments ADD COLUMN tx TEXT NOT NULL DEFAULT 'sale';
UPDATE sale_payments SET
  shift_id = COALESCE((SELECT s.shift_id FROM sales s
                       WHERE s.client_txn_id = sale_payments.client_txn_id), 0),
  tx = COALESCE((SELECT s.tx FROM sales s
                 WHERE s.client_txn_id = sale_payments.client_txn_id), 'sale');
)sql";

// The reports read a shift's figures from the totals below and these indexes, never
// from every row.
const char* const INDEXES = R"sql(
CREATE INDEX IF NOT EXISTS ix_sales_shift ON sales(shift_id);
CREATE INDEX IF NOT EXISTS ix_sales_invoice ON sales(tx, invoice_no);
CREATE INDEX IF NOT EXISTS ix_sales_status ON sales(shift_id, status);
CREATE INDEX IF NOT EXISTS ix_sales_numbers ON sales(shift_id, tx, invoice_no);
CREATE INDEX IF NOT EXISTS ix_payments_shift ON sale_payments(shift_id);
CREATE INDEX IF NOT EXISTS ix_moves_shift ON cash_moves(shift_id);
CREATE INDEX IF NOT EXISTS ix_adjustments_shift ON adjustments(shift_id, at);
)sql";

// The totals are kept by the database itself on every write of a sale or a payment, so no
// write path can forget them; a journal that had none gets them summed once.
const char* const ADD_SALE = R"sql(
  INSERT INTO shift_totals VALUES (new.shift_id, new.status, new.tx, new.saletype, 1,
    new.grand_total, new.change_given, new.credit)
  ON CONFLICT (shift_id, status, tx, saletype) DO UPDATE SET n = n + 1,
    grand_total = grand_total + excluded.grand_total,
    change_given = change_given + excluded.change_given, credit = credit + excluded.credit;
)sql";
// Takes a sale's old figures out of the row they were counted in. The row itself stays, even at n
// = 0, which is why the shift report asks for n <> 0. When a lone sale of 500 is discarded, the
// row of its former status drops to n 0 and total 0, and ADD_SALE then puts 1 and 500 under
// 'discarded'.
const char* const TAKE_SALE = R"sql(
  UPDATE shift_totals SET n = n - 1, grand_total = grand_total - old.grand_total,
    change_given = change_given - old.change_given, credit = credit - old.credit
  WHERE shift_id = old.shift_id AND status = old.status AND tx = old.tx
    AND saletype = old.saletype;
)sql";
// In the upsert a bare column is the stored value and excluded is the row that collided with it.
// Payments of 300 and then 200 to one account in the same shift and kind leave n = 2 and amount =
// 500.
const char* const ADD_PAYMENT = R"sql(
  INSERT INTO payment_totals VALUES (new.shift_id, new.tx, new.account_id, 1, new.amount)
  ON CONFLICT (shift_id, tx, account_id) DO UPDATE SET n = n + 1,
    amount = amount + excluded.amount;
)sql";
// Matches on the old shift, kind and account, so a payment that moves to another account is taken
// from the one it was first counted under.
const char* const TAKE_PAYMENT = R"sql(
  UPDATE payment_totals SET n = n - 1, amount = amount - old.amount
  WHERE shift_id = old.shift_id AND tx = old.tx AND account_id = old.account_id;
)sql";

// Builds the six triggers that keep the two totals tables in step with the rows. A change is
// handled as the old row out and the new row in, which also covers a change of key. An existing
// trigger keeps its old body under IF NOT EXISTS, so an edited body reaches existing journals only
// if the trigger is dropped first.
std::string _totals_kept() {
  auto trigger = [](const std::string& name, const std::string& when, const std::string& body) {
    return "CREATE TRIGGER IF NOT EXISTS " + name + " AFTER " + when + " BEGIN " + body + " END;\n";
  };
  // Writes that set none of these columns, such as a new invoice_no alone, do not fire the
  // trigger. A column added to shift_totals must be listed here too, or its changes would go
  // uncounted.
  const std::string sale_columns =
      "UPDATE OF shift_id, status, tx, saletype, grand_total, change_given, credit ON sales";
  return trigger("sales_totals_in", "INSERT ON sales", ADD_SALE) +
         trigger("sales_totals_out", "DELETE ON sales", TAKE_SALE) +
         trigger("sales_totals_change", sale_columns, std::string(TAKE_SALE) + ADD_SALE) +
         trigger("payments_totals_in", "INSERT ON sale_payments", ADD_PAYMENT) +
         trigger("payments_totals_out", "DELETE ON sale_payments", TAKE_PAYMENT) +
         trigger("payments_totals_change", "UPDATE ON sale_payments",
                 std::string(TAKE_PAYMENT) + ADD_PAYMENT);
}

// Emptying each table first makes the result the same however often this runs, and grouping by the
// primary key's columns keeps the inserts from colliding.
const char* const TOTALS_SUMMED = R"sql(
DELETE FROM shift_totals;
INSERT INTO shift_totals SELECT shift_id, status, tx, saletype, COUNT(*), SUM(grand_total),
  SUM(change_given), SUM(credit) FROM sales GROUP BY shift_id, status, tx, saletype;
DELETE FROM payment_totals;
INSERT INTO payment_totals SELECT shift_id, tx, account_id, COUNT(*), SUM(amount)
  FROM sale_payments GROUP BY shift_id, tx, account_id;
)sql";

}  // namespace

// Creates or upgrades everything in one transaction, with the version number written last. Since
// SQLite keeps table changes and user_version inside the transaction, a step that fails returns
// before the commit and the new version is not recorded.
bool TillJournal::_apply_schema() {
  SqliteTransaction tx(*_db);
  if (!tx.ok() || !_db->exec(TABLES)) return false;
  // SQLite gives 0 for a file whose version was never set, so 0 means a new journal here.
  const auto version = _db->scalar_int("PRAGMA user_version");
  if (!version) return false;
  if (*version > SCHEMA_VERSION) {
    _db->note_error("the till journal was written by a newer version of the till");
    return false;
  }
  // Version 1 alone needs this: its sale_payments table already existed, so TABLES skipped it. At
  // version 0 TABLES has just made the columns, and adding them again would be an error.
  if (*version == 1 && !_db->exec(PAYMENTS_GAIN_THEIR_SHIFT)) return false;
  // The indexes must follow the step above, because ix_payments_shift needs the shift_id column it
  // adds.
  if (!_db->exec(INDEXES) || !_db->exec(_totals_kept())) return false;
  // Comes after the payments have their shift and kind, as the payment totals are grouped by both.
  if (*version < 2 && !_db->exec(TOTALS_SUMMED)) return false;
  if (!_db->exec("PRAGMA user_version=" + std::to_string(SCHEMA_VERSION))) return false;
  return tx.commit();
}

}  // namespace kova
