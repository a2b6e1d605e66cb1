#pragma once
// Shifts of a small shop for the cash-up tests: sale payloads as the sale screen saves
// them, recorded through the journal's own entry points. Cash is account 1, a card
// terminal account 7. Amounts in cents.
#include <functional>
#include <string>
#include <vector>

#include "core/journal_sale.h"
#include "core/till_journal.h"

namespace kova::test {

inline constexpr std::int64_t CASH = 1;
inline constexpr std::int64_t CARD = 7;

inline TillAccounts shop_accounts() { return TillAccounts{CASH, {{CASH, "Cash"}, {CARD, "Card"}}}; }

// A payload with the payment keys the journal reads.
inline Json payload(const std::string& saletype, double grand_total, const Json& entries) {
  return Json{{"saletype", saletype},
              {"grand_total", grand_total},
              {"bank_payments", entries},
              {"products", Json::array()}};
}

inline Json pay(std::int64_t bank_id, double amount) {
  return Json{{"bank_id", bank_id}, {"amount", amount}};
}

using Step = std::function<bool(TillJournal&)>;

inline Step saved(const std::string& txn, long long invoice_no, const Json& p,
                  const std::string& tx = "sale") {
  return [=](TillJournal& j) {
    return j.record_sale(journal_sale_from_payload(p, txn, tx, CASH, invoice_no));
  };
}
inline Step queued(const std::string& txn, const std::string& slip, const Json& p,
                   const std::string& tx = "sale") {
  return [=](TillJournal& j) {
    return j.record_sale(journal_sale_from_payload(p, txn, tx, CASH, 0, slip));
  };
}
inline Step pushed(const std::string& txn, long long invoice_no) {
  return [=](TillJournal& j) { return j.mark_pushed(txn, invoice_no); };
}
inline Step discarded(const std::string& txn) {
  return [=](TillJournal& j) { return j.mark_discarded(txn); };
}
inline Step edited(long long invoice_no, const std::string& txn, const Json& p) {
  return [=](TillJournal& j) {
    return j.record_edit(invoice_no, journal_sale_from_payload(p, txn, "sale", CASH, invoice_no));
  };
}
inline Step paid_in(std::int64_t cents, const std::string& reason) {
  return [=](TillJournal& j) { return j.paid_in(cents, reason, "amna").ok; };
}
inline Step paid_out(std::int64_t cents, const std::string& reason) {
  return [=](TillJournal& j) { return j.paid_out(cents, reason, "amna").ok; };
}

// A whole shift: float 5,000.00 and every kind of event once.
//   cash: 5,000 + 850 (1,000 taken, 150 change) + 500 (offline, pushed) + 500 (split cash
//   part) + 1,000 (credit sale's deposit) − 400 (cash return) + 600 (queued sale edited
//   from 700 to 600, still unsent) + 1,000 (saved invoice edited from 1,200 to 1,000)
//   + 2,000 (paid in) − 250.50 (paid out) = 10,799.50; the discarded 300 is not money.
//   card: 1,500 (split card part).
inline std::vector<Step> full_shift() {
  return {
      saved("t-cash", 101, payload("cash", 850, Json::array({pay(0, 1000)}))),
      queued("t-off", "OFF-K-260101-1", payload("cash", 500, Json::array({pay(CASH, 500)}))),
      pushed("t-off", 102),
      queued("t-gone", "OFF-K-260101-2", payload("cash", 300, Json::array())),
      discarded("t-gone"),
      saved("t-split", 103, payload("cash", 2000, Json::array({pay(CASH, 500), pay(CARD, 1500)}))),
      saved("t-credit", 104, payload("credit", 3000, Json::array({pay(CASH, 1000)}))),
      saved("t-return", 9, payload("cash_return", 400, Json::array()), "return"),
      queued("t-edit-q", "OFF-K-260101-3", payload("cash", 700, Json::array())),
      queued("t-edit-q", "OFF-K-260101-3", payload("cash", 600, Json::array())),
      saved("t-inv", 105, payload("cash", 1200, Json::array())),
      edited(105, "t-inv-edit", payload("cash", 1000, Json::array())),
      paid_in(200000, "Change from the bank"),
      paid_out(25050, "Milk for the staff room"),
  };
}
inline constexpr std::int64_t FULL_SHIFT_CASH = 1079950;
inline constexpr std::int64_t FULL_SHIFT_CARD = 150000;

}  // namespace kova::test
