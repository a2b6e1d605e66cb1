#pragma once
// The till's own journal of what it sold and of its shifts, for the cash-up: every sale and
// return this till completed (saved online, queued offline, pushed later, edited or taken
// out of the outbox), cash paid in and out, and the shifts with their kept Z reports. It
// never claims to be the shop's books: the server is. One file per till (WAL,
// synchronous = FULL, owner-only). One shift is open at a time per till, whoever signs in.
//
// Thread-safe: one SQLite connection behind one std::recursive_mutex. Never throws on
// database errors: reads give empty results, writes return false and last_error() says
// why. A write that failed is counted and every report after it says it is incomplete.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cashup_report.h"
#include "core/journal_sale.h"

namespace kova {

class SqliteDb;

// The payment accounts as the reports name them; the cash account is the drawer.
struct TillAccounts {
  std::int64_t cash_account_id = 0;
  std::map<std::int64_t, std::string> names;
};

struct ShiftInfo {
  std::int64_t id = 0;
  double opened_at = 0;
  std::string opened_by;
  std::int64_t opening_float = 0;
};

// The outcome of a shift operation: `message` is for the operator either way.
struct ShiftResult {
  bool ok = false;
  std::string message;
};

struct CloseResult {
  bool ok = false;
  std::string message;
  std::optional<CashupReport> report;  // the Z report when closed
};

struct ZSummary {
  std::int64_t shift_id = 0;
  double opened_at = 0;
  double closed_at = 0;
  std::string closed_by;
};

class TillJournal {
 public:
  static constexpr int SCHEMA_VERSION = 2;

  // The journal file of one till: tenant, branch and counter are written into the name
  // so that no text of theirs can leave `folder` or collide with another till's name.
  static std::string file_for(const std::string& folder, const std::string& tenant,
                              const std::string& branch, const std::string& counter);

  explicit TillJournal(std::string path);
  ~TillJournal();
  TillJournal(const TillJournal&) = delete;
  TillJournal& operator=(const TillJournal&) = delete;

  const std::string& path() const { return _path; }
  bool open();
  bool is_open() const;
  void close();
  std::string last_error() const;

  // Records a completed sale or return once by its client transaction id: the same id
  // again replaces its figures and keeps the shift it was first made in. When that shift is
  // already closed, its Z stays as printed and the shift open now carries the difference
  // per account as an adjustment (as do an edit and a discard below).
  bool record_sale(const JournalSale& sale);
  // An edit of the saved invoice `invoice_no` (same series): its figures are replaced.
  // An invoice this journal never saw is recorded as a sale of its own.
  bool record_edit(std::int64_t invoice_no, const JournalSale& sale);
  // A queued sale reached the server and got its invoice number: still one sale. Both
  // return false also for a sale this journal never recorded (nothing is then written).
  bool mark_pushed(const std::string& client_txn_id, std::int64_t invoice_no);
  // A queued sale taken out of the outbox unsent: counted, but no longer money.
  bool mark_discarded(const std::string& client_txn_id);
  std::optional<JournalSale> sale(const std::string& client_txn_id) const;

  std::optional<ShiftInfo> current_shift() const;
  ShiftResult open_shift(const std::string& by, std::int64_t opening_float);
  ShiftResult paid_in(std::int64_t amount, const std::string& reason, const std::string& by);
  ShiftResult paid_out(std::int64_t amount, const std::string& reason, const std::string& by);

  // The open shift so far, or the refusal in `message`.
  std::optional<CashupReport> x_report(const TillAccounts& accounts, const std::string& by,
                                       std::string* message = nullptr) const;
  // Closes the open shift with the amounts counted per account (every account of the
  // report must be counted). Refused while a sale is being saved.
  CloseResult close_shift(const TillAccounts& accounts,
                          const std::map<std::int64_t, std::int64_t>& counted,
                          const std::string& by, bool save_in_flight);
  // What was sold with no shift open since the last Z (or, while a shift is open, between
  // the Z before it and its opening): named on the open-shift page and the shift's reports.
  NoShiftSales sales_without_shift(const TillAccounts& accounts) const;
  std::vector<ZSummary> z_reports(int limit = 50) const;
  std::optional<CashupReport> z_report(std::int64_t shift_id) const;

 private:
  bool _apply_schema();
  bool _write_sale(const JournalSale& sale, const std::string& key_where, std::int64_t key_no);
  ShiftResult _move(const char* kind, std::int64_t amount, const std::string& reason,
                    const std::string& by);
  // The money a sale moves per account (key 0: the change handed back in cash), when it
  // belongs to an already closed shift.
  struct ClosedEffect {
    std::int64_t from_shift = 0;
    std::map<std::int64_t, std::int64_t> money;
  };
  std::optional<ClosedEffect> _closed_effect(const std::string& client_txn_id) const;
  bool _adjust(const std::string& client_txn_id, const ClosedEffect& before);
  std::optional<std::vector<CashupAdjustment>> _adjustments(std::int64_t shift_id,
                                                            std::int64_t cash_account_id) const;
  NoShiftSales _no_shift(std::int64_t before_shift, double until,
                         std::int64_t cash_account_id) const;
  bool _failed(const std::string& what) const;
  void _flush_unrecorded();
  std::optional<CashupReport> _report(const ShiftInfo& shift, const TillAccounts& accounts) const;
  ShiftResult _write_refused(const std::string& what) const;

  std::string _path;
  mutable std::recursive_mutex _lock;
  std::unique_ptr<SqliteDb> _db;
  mutable int _unrecorded = 0;  // sale events not written since the last successful write
  mutable std::string _problem;
};

}  // namespace kova
