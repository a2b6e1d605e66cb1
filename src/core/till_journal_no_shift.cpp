// The till journal's sales made while no shift was open (kept under shift 0): never in a
// shift's figures, but named by the next shift so that they do not go unseen.
#include <limits>

#include "core/sqlite_db.h"
#include "core/till_journal.h"

namespace kova {

NoShiftSales TillJournal::sales_without_shift(const TillAccounts& accounts) const {
  std::lock_guard<std::recursive_mutex> lock(_lock);
  if (!is_open()) return {};
  const auto open = current_shift();
  if (open) return _no_shift(open->id, open->opened_at, accounts.cash_account_id);
  return _no_shift(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<double>::max(),
                   accounts.cash_account_id);
}

// Those after the last Z before shift `before_shift` and no later than `until`.
NoShiftSales TillJournal::_no_shift(std::int64_t before_shift, double until,
                                    std::int64_t cash_account_id) const {
  NoShiftSales n;
  SqliteStmt since = _db->prepare(
      "SELECT COALESCE(MAX(closed_at), 0) FROM shifts WHERE id < ? AND is_open IS NULL");
  since.bind(1, before_shift);
  const double from = since.step() ? since.real(0) : 0;
  SqliteStmt sales = _db->prepare(
      "SELECT s.tx, COUNT(*), SUM(s.change_given), SUM((SELECT SUM(p.amount) FROM sale_payments "
      "p WHERE p.client_txn_id = s.client_txn_id AND p.account_id = ?3)) FROM sales s WHERE "
      "s.shift_id = 0 AND s.status <> 'discarded' AND s.at >= ?1 AND s.at <= ?2 GROUP BY s.tx");
  sales.bind(1, from).bind(2, until).bind(3, cash_account_id);
  while (sales.step()) {
    const bool ret = sales.text(0) == "return";
    (ret ? n.returns : n.sales) += static_cast<int>(sales.int64(1));
    n.cash += (ret ? -1 : 1) * (sales.int64(3) - sales.int64(2));
  }
  SqliteStmt edits = _db->prepare(
      "SELECT COUNT(DISTINCT client_txn_id), SUM(CASE WHEN account_id IN (0, ?3) THEN amount "
      "ELSE 0 END) FROM adjustments WHERE shift_id = 0 AND at >= ?1 AND at <= ?2");
  edits.bind(1, from).bind(2, until).bind(3, cash_account_id);
  if (edits.step()) {
    n.edits = static_cast<int>(edits.int64(0));
    n.cash += edits.int64(1);
  }
  return n;
}

}  // namespace kova
