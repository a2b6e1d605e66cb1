// The till journal's shifts: opening with a float, cash paid in and out, and the X and Z
// reports built from the shift's rows.
#include <algorithm>

#include "core/clock.h"
#include "core/sqlite_db.h"
#include "core/till_journal.h"
#include "rules/number_format.h"

namespace kova {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

double _now() { return Clock::current().unix_seconds(); }

// Gives local time with the day as well as the hour, in the form "14 Mar 09:05", so a shift left
// open overnight is recognisable. Qt counts in milliseconds, hence the factor of 1000.
std::string _hhmm(double unix_seconds) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unix_seconds * 1000.0))
      .toString("dd MMM HH:mm")
      .toStdString();
}

const char* const NO_SHIFT = "No shift is open on this till. Open a shift first.";

}  // namespace

ShiftResult TillJournal::_write_refused(const std::string& what) const {
  return {false, "The till journal could not be written (" + last_error() + "). " + what};
}

// Takes the lock itself, though several callers already hold it; this works because the mutex is
// recursive. No open shift and a journal that is not open both give an empty result, so callers
// that must tell them apart test is_open() first.
std::optional<ShiftInfo> TillJournal::current_shift() const {
  Lock lock(_lock);
  if (!is_open()) return std::nullopt;
  SqliteStmt st =
      _db->prepare("SELECT id, opened_at, opened_by, opening_float FROM shifts WHERE is_open = 1");
  if (!st.step()) return std::nullopt;
  return ShiftInfo{st.int64(0), st.real(1), st.text(2), st.int64(3)};
}

// A float of zero is accepted. The look for an open shift and the insert happen under one lock,
// and the UNIQUE is_open column would still refuse a second open row if the look missed one.
ShiftResult TillJournal::open_shift(const std::string& by, std::int64_t opening_float) {
  if (opening_float < 0) return {false, "The opening float cannot be negative."};
  Lock lock(_lock);
  if (!is_open()) return _write_refused("The shift was not opened.");
  if (const auto open = current_shift()) {
    return {false, "A shift is already open on this till (opened by " + open->opened_by + ", " +
                       _hhmm(open->opened_at) +
                       "). Continue it, or close it with a Z report first."};
  }
  SqliteStmt st = _db->prepare(
      "INSERT INTO shifts(is_open, opened_at, opened_by, opening_float) VALUES (1, ?, ?, ?)");
  st.bind(1, _now()).bind(2, by).bind(3, opening_float);
  if (!st.run()) return _write_refused("The shift was not opened.");
  return {true, "Shift opened with a float of " + format_amount(from_cents(opening_float)) + "."};
}

// Records cash in or out as a positive amount, with the direction held in kind, so the report
// decides the sign. The input is checked before the lock is taken, and the shift is looked up
// under the same lock as the insert so that it cannot be closed in between by close_shift.
ShiftResult TillJournal::_move(const char* kind, std::int64_t amount, const std::string& reason,
                               const std::string& by) {
  const std::string word = std::string(kind) == "in" ? "paid-in" : "paid-out";
  if (amount <= 0) return {false, "The " + word + " amount must be greater than zero."};
  // Line breaks are dropped, not turned into spaces: "tea\nmilk" is kept as "teamilk". The blank
  // test runs on what is left, so a reason made of line breaks and spaces is refused.
  std::string why;
  for (char c : reason)
    if (c != '\r' && c != '\n') why.push_back(c);
  if (why.find_first_not_of(" \t") == std::string::npos)
    return {false, "Give a reason for the " + word + "."};
  Lock lock(_lock);
  if (!is_open()) return _write_refused("The " + word + " was not recorded.");
  const auto shift = current_shift();
  if (!shift) return {false, NO_SHIFT};
  SqliteStmt st = _db->prepare(
      "INSERT INTO cash_moves(shift_id, at, kind, amount, reason, moved_by) VALUES (?, ?, ?, ?, "
      "?, ?)");
  st.bind(1, shift->id).bind(2, _now()).bind(3, kind).bind(4, amount).bind(5, why).bind(6, by);
  if (!st.run()) return _write_refused("The " + word + " was not recorded.");
  return {true, "Paid " + std::string(kind) + ": " + format_amount(from_cents(amount)) + " (" +
                    why + ")."};
}

ShiftResult TillJournal::paid_in(std::int64_t amount, const std::string& reason,
                                 const std::string& by) {
  return _move("in", amount, reason, by);
}

ShiftResult TillJournal::paid_out(std::int64_t amount, const std::string& reason,
                                  const std::string& by) {
  return _move("out", amount, reason, by);
}

// Gathers one shift's figures, with the caller holding the lock. Amounts of returns stay positive
// in their own fields and the signs are applied when expected is worked out near the end. A failed
// read of the shift's totals, numbers, payments, moves or adjustments gives no report instead of a
// partial one.
std::optional<CashupReport> TillJournal::_report(const ShiftInfo& shift,
                                                 const TillAccounts& accounts) const {
  CashupReport r;
  r.shift_id = shift.id;
  r.opened_at = shift.opened_at;
  r.opened_by = shift.opened_by;
  std::map<std::int64_t, CashupAccount> lines;
  // Finds or creates an account's line and fills in its name, falling back to "Cash" or, for
  // account 7, "Account 7". References into a std::map stay valid as others are added, so the cash
  // reference taken below can be used throughout.
  auto line = [&](std::int64_t id) -> CashupAccount& {
    CashupAccount& a = lines[id];
    a.account_id = id;
    a.is_cash = id == accounts.cash_account_id;
    const auto name = accounts.names.find(id);
    a.name = name != accounts.names.end() && !name->second.empty()
                 ? name->second
                 : (a.is_cash ? "Cash" : "Account " + std::to_string(id));
    return a;
  };
  // Made before anything is read, so a shift without a single payment still has a cash line
  // carrying its float.
  CashupAccount& cash = line(accounts.cash_account_id);
  cash.opening_float = shift.opening_float;

  std::map<std::string, CashupTypeTotal> types;
  SqliteStmt agg = _db->prepare(
      "SELECT status, tx, saletype, n, grand_total, change_given, credit FROM shift_totals WHERE "
      "shift_id = ? AND n <> 0");
  agg.bind(1, shift.id);
  while (agg.step()) {
    const std::string status = agg.text(0);
    const bool ret = agg.text(1) == "return";
    const int n = static_cast<int>(agg.int64(3));
    const std::int64_t total = agg.int64(4);
    // Discarded sales are counted and then left out of all the sums below. Queued ones are counted
    // as unsent and go on into the ordinary totals as well.
    if (status == JournalSale::DISCARDED) {
      r.discarded += n;
      continue;
    }
    if (status == JournalSale::QUEUED) {
      r.unsent += n;
      r.unsent_total += total;
    }
    (ret ? r.returns : r.sales) += n;
    (ret ? r.returns_total : r.sales_total) += total;
    (ret ? r.credit_returns : r.credit_sales) += agg.int64(6);
    // Cash payments hold what was handed over, so change has to come off. A sale of 700 paid with
    // 1000 gives sales 1000 and change 300, or 700 in the drawer. For a return the sign turns
    // round: 1000 less 300 means 700 went out.
    cash.change += ret ? -agg.int64(5) : agg.int64(5);
    CashupTypeTotal& t = types[agg.text(2)];
    t.saletype = agg.text(2);
    t.count += n;
    t.total += total;
  }
  if (agg.failed()) return std::nullopt;
  // Asks for the lowest and highest number of each kind with four one-row queries, which
  // ix_sales_numbers can answer from its ends. 0 means the shift has no such number.
  for (const char* tx : {"sale", "return"}) {
    const bool sale = std::string(tx) == "sale";
    for (const char* order : {"ASC", "DESC"}) {
      SqliteStmt num = _db->prepare(
          std::string("SELECT invoice_no FROM sales WHERE shift_id = ? AND tx = ? AND invoice_no "
                      "> 0 AND status <> 'discarded' ORDER BY invoice_no ") +
          order + " LIMIT 1");
      num.bind(1, shift.id).bind(2, tx);
      const std::int64_t no = num.step() ? num.int64(0) : 0;
      if (num.failed()) return std::nullopt;
      if (std::string(order) == "ASC")
        (sale ? r.first_invoice : r.first_return_invoice) = no;
      else
        (sale ? r.last_invoice : r.last_return_invoice) = no;
    }
  }

  // All the shift's payments, less those of its few discarded sales.
  struct Paid {
    std::int64_t rows = 0, amount = 0;
  };
  std::map<std::pair<std::string, std::int64_t>, Paid> paid;
  SqliteStmt pay =
      _db->prepare("SELECT tx, account_id, n, amount FROM payment_totals WHERE shift_id = ?");
  // payment_totals has no status, so payments of discarded sales are in it and are added back here
  // as negatives: 5 rows of 2500 in all and 1 discarded row of 400 leave 4 rows and 2100. CROSS
  // JOIN makes SQLite start from the sales, where the status index narrows them to the few
  // discarded.
  SqliteStmt gone = _db->prepare(
      "SELECT p.tx, p.account_id, -COUNT(*), -SUM(p.amount) FROM sales s CROSS JOIN "
      "sale_payments p ON p.client_txn_id = s.client_txn_id WHERE s.shift_id = ? AND s.status = "
      "'discarded' GROUP BY p.tx, p.account_id");
  for (SqliteStmt* st : {&pay, &gone}) {
    st->bind(1, shift.id);
    while (st->step()) {
      Paid& p = paid[{st->text(0), st->int64(1)}];
      p.rows += st->int64(2);
      p.amount += st->int64(3);
    }
    if (st->failed()) return std::nullopt;
  }
  for (const auto& [key, p] : paid) {
    // With no rows left the account gets no line from its payments; otherwise the cashier would
    // have to count an account that only discarded sales had touched.
    if (p.rows <= 0) continue;
    CashupAccount& a = line(key.second);
    (key.first == "return" ? a.returns : a.sales) += p.amount;
  }

  SqliteStmt moves = _db->prepare(
      "SELECT kind, amount, reason, moved_by, at FROM cash_moves WHERE shift_id = ? ORDER BY id");
  moves.bind(1, shift.id);
  while (moves.step()) {
    CashMove m{moves.text(0), moves.int64(1), moves.text(2), moves.text(3), moves.real(4)};
    CashupAccount& c = lines[accounts.cash_account_id];
    (m.kind == "in" ? c.paid_in : c.paid_out) += m.amount;
    r.moves.push_back(std::move(m));
  }
  if (moves.failed()) return std::nullopt;

  auto adjustments = _adjustments(shift.id, accounts.cash_account_id);
  if (!adjustments) return std::nullopt;
  r.adjustments = std::move(*adjustments);
  // Change was already turned into the cash account by _adjustments, so no line for account 0
  // arises from it. An account the shift took no payment on can gain a line here.
  for (const CashupAdjustment& a : r.adjustments) line(a.account_id).adjusted += a.amount;
  r.no_shift = _no_shift(shift.id, shift.opened_at, accounts.cash_account_id);

  // Slip numbers are text, where "10" sorts before "9", so first and last go by the order the rows
  // were inserted. Discarded sales count here too.
  for (const char* order : {"ASC", "DESC"}) {
    SqliteStmt slip = _db->prepare(
        std::string("SELECT slip_no FROM sales WHERE shift_id = ? AND slip_no <> '' ORDER BY "
                    "rowid ") +
        order + " LIMIT 1");
    slip.bind(1, shift.id);
    if (slip.step()) (std::string(order) == "ASC" ? r.first_slip : r.last_slip) = slip.text(0);
    if (slip.failed()) return std::nullopt;
  }

  // Adds the count saved with the shift to the one still in memory. close_shift moves the second
  // into the first and then zeroes it, so nothing is counted twice.
  SqliteStmt lost = _db->prepare("SELECT unrecorded FROM shifts WHERE id = ?");
  lost.bind(1, shift.id);
  r.unrecorded = (lost.step() ? static_cast<int>(lost.int64(0)) : 0) + _unrecorded;
  r.journal_problem = _problem;

  // With sales 50000, returns 2000 and adjusted -500, an account expects 47500. If it is cash, a
  // float of 10000, change 3000, paid in 1000 and paid out 4000 bring that to 51500.
  for (auto& [id, a] : lines) {
    a.expected = a.sales - a.returns + a.adjusted;
    if (a.is_cash) a.expected += a.opening_float - a.change + a.paid_in - a.paid_out;
  }
  // Cash goes first, and the others follow in order of account id.
  r.accounts.push_back(lines[accounts.cash_account_id]);
  for (auto& [id, a] : lines)
    if (!a.is_cash) r.accounts.push_back(a);
  for (auto& [name, t] : types) r.by_saletype.push_back(t);
  return r;
}

// Reports on the open shift without writing to the journal, so it can be run at any time.
// closed_at is the moment of reading. The message is set on failure only, and may be null.
std::optional<CashupReport> TillJournal::x_report(const TillAccounts& accounts,
                                                  const std::string& by,
                                                  std::string* message) const {
  Lock lock(_lock);
  auto say = [&](const std::string& text) {
    if (message) *message = text;
    return std::nullopt;
  };
  if (!is_open()) return say("The till journal cannot be read (" + last_error() + ").");
  const auto shift = current_shift();
  if (!shift) return say(NO_SHIFT);
  auto r = _report(*shift, accounts);
  if (!r) return say("The till journal cannot be read (" + last_error() + ").");
  r->closed_at = _now();
  r->closed_by = by;
  return r;
}

// Builds the report, attaches the counts and stores it as the shift's Z. The lock is held from the
// reading to the commit, so no method that takes it can change the figures in between. Refusals
// over the counts come before anything is written.
CloseResult TillJournal::close_shift(const TillAccounts& accounts,
                                     const std::map<std::int64_t, std::int64_t>& counted,
                                     const std::string& by, bool save_in_flight) {
  if (save_in_flight) {
    return {false,
            "A sale is still being saved. Wait until it is saved or queued, then close "
            "the shift.",
            std::nullopt};
  }
  Lock lock(_lock);
  std::string message;
  auto report = x_report(accounts, by, &message);
  if (!report) return {false, message, std::nullopt};
  for (const auto& [id, amount] : counted) {
    if (amount < 0) return {false, "A counted amount cannot be negative.", std::nullopt};
    const bool known =
        std::any_of(report->accounts.begin(), report->accounts.end(),
                    [id = id](const CashupAccount& a) { return a.account_id == id; });
    // A count for an account the report lacks is kept on a line of its own, so money found where
    // none was expected still shows on the Z.
    if (!known) {
      CashupAccount extra;
      extra.account_id = id;
      const auto name = accounts.names.find(id);
      extra.name = name != accounts.names.end() ? name->second : "Account " + std::to_string(id);
      report->accounts.push_back(extra);
    }
  }
  // Each line needs a count, even where nothing is expected; zero is a valid count, while a
  // missing one stops the close.
  for (CashupAccount& a : report->accounts) {
    const auto c = counted.find(a.account_id);
    if (c == counted.end())
      return {false, "Count " + a.name + " before closing the shift.", std::nullopt};
    a.counted = c->second;
  }
  report->closing = true;
  SqliteTransaction tx(*_db);
  // Requiring is_open = 1 and exactly one changed row keeps a shift closed already from having its
  // Z overwritten. The report is stored as text, with invalid UTF-8 replaced, since dump would
  // otherwise throw on a badly encoded name.
  SqliteStmt st = _db->prepare(
      "UPDATE shifts SET is_open = NULL, closed_at = ?, closed_by = ?, z_report = ?, unrecorded = "
      "unrecorded + ? WHERE id = ? AND is_open = 1");
  st.bind(1, report->closed_at)
      .bind(2, by)
      .bind(3, report->to_json().dump(-1, ' ', false, Json::error_handler_t::replace))
      .bind(4, static_cast<std::int64_t>(_unrecorded))
      .bind(5, report->shift_id);
  if (!tx.ok() || !st.run() || _db->changes() != 1 || !tx.commit()) {
    return {false,
            "The till journal could not be written (" + last_error() +
                "). The shift is still open and nothing was lost; try again.",
            std::nullopt};
  }
  // Reset after the commit and not before, so a failed close still has both for the next try.
  _unrecorded = 0;  // now kept with the shift they belong to
  _problem.clear();
  return {true, "Shift closed.", std::move(report)};
}

// Newest first. A read that fails midway gives an empty list, not a shortened one.
std::vector<ZSummary> TillJournal::z_reports(int limit) const {
  std::vector<ZSummary> out;
  Lock lock(_lock);
  if (!is_open()) return out;
  SqliteStmt st = _db->prepare(
      "SELECT id, opened_at, closed_at, closed_by FROM shifts WHERE is_open IS NULL AND z_report "
      "IS NOT NULL ORDER BY id DESC LIMIT ?");
  st.bind(1, static_cast<std::int64_t>(limit));
  while (st.step()) out.push_back({st.int64(0), st.real(1), st.real(2), st.text(3)});
  if (st.failed()) out.clear();
  return out;
}

// Returns the figures as they were stored at closing, without recomputing them, so later
// adjustments do not alter an old Z. Parsing is told not to throw; unreadable text gives no
// report.
std::optional<CashupReport> TillJournal::z_report(std::int64_t shift_id) const {
  Lock lock(_lock);
  if (!is_open()) return std::nullopt;
  SqliteStmt st = _db->prepare("SELECT z_report FROM shifts WHERE id = ? AND is_open IS NULL");
  st.bind(1, shift_id);
  if (!st.step()) return std::nullopt;
  const Json j = Json::parse(st.text(0), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return CashupReport::from_json(j);
}

}  // namespace kova
