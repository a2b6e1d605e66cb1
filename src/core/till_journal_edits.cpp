// The till journal's adjustments: a sale of a shift already closed by a Z that changes
// afterwards (edited, recorded again, or its outbox row discarded) leaves that Z as it was
// printed; the shift open now carries the difference per account.
#include "core/clock.h"
#include "core/sqlite_db.h"
#include "core/till_journal.h"

namespace kova {

std::optional<TillJournal::ClosedEffect> TillJournal::_closed_effect(
    const std::string& client_txn_id) const {
  SqliteStmt st = _db->prepare(
      "SELECT s.shift_id, s.tx, s.status, s.change_given FROM sales s JOIN shifts h ON h.id = "
      "s.shift_id WHERE s.client_txn_id = ? AND h.is_open IS NULL");
  st.bind(1, client_txn_id);
  if (!st.step()) return std::nullopt;
  ClosedEffect e;
  e.from_shift = st.int64(0);
  if (st.text(2) == JournalSale::DISCARDED) return e;
  const std::int64_t sign = st.text(1) == "return" ? -1 : 1;
  if (st.int64(3) != 0) e.money[0] = -sign * st.int64(3);
  SqliteStmt pay =
      _db->prepare("SELECT account_id, amount FROM sale_payments WHERE client_txn_id = ?");
  pay.bind(1, client_txn_id);
  while (pay.step()) e.money[pay.int64(0)] += sign * pay.int64(1);
  return e;
}

bool TillJournal::_adjust(const std::string& client_txn_id, const ClosedEffect& before) {
  const auto after = _closed_effect(client_txn_id);
  if (!after) return false;
  std::map<std::int64_t, std::int64_t> delta = after->money;
  for (const auto& [account, amount] : before.money) delta[account] -= amount;
  for (const auto& [account, amount] : delta) {
    if (amount == 0) continue;
    SqliteStmt st = _db->prepare(
        "INSERT INTO adjustments(shift_id, at, client_txn_id, from_shift, tx, invoice_no, "
        "slip_no, account_id, amount) SELECT COALESCE((SELECT id FROM shifts WHERE is_open = 1), "
        "0), ?1, ?2, ?3, tx, invoice_no, slip_no, ?4, ?5 FROM sales WHERE client_txn_id = ?2");
    st.bind(1, Clock::current().unix_seconds())
        .bind(2, client_txn_id)
        .bind(3, before.from_shift)
        .bind(4, account)
        .bind(5, amount);
    if (!st.run() || _db->changes() != 1) return false;
  }
  return true;
}

std::optional<std::vector<CashupAdjustment>> TillJournal::_adjustments(
    std::int64_t shift_id, std::int64_t cash_account_id) const {
  std::vector<CashupAdjustment> out;
  // One line per sale and account; the change handed back (account 0) is cash.
  SqliteStmt st = _db->prepare(
      "SELECT MAX(invoice_no), MAX(slip_no), MAX(tx), MAX(from_shift), CASE WHEN account_id = 0 "
      "THEN ?2 ELSE account_id END AS account, SUM(amount) FROM adjustments WHERE shift_id = ?1 "
      "GROUP BY client_txn_id, account HAVING SUM(amount) <> 0 ORDER BY MIN(id), account");
  st.bind(1, shift_id).bind(2, cash_account_id);
  while (st.step())
    out.push_back({st.int64(0), st.text(1), st.text(2), st.int64(3), st.int64(4), st.int64(5)});
  if (st.failed()) return std::nullopt;
  return out;
}

}  // namespace kova
