#pragma once
// One completed sale or return as the till journal keeps it: its number, where it stands
// and the money per payment account, in cents. The builders read a sale payload or a
// restaurant settlement, so each screen records a sale with one line. Pure: no storage.
#include <cstdint>
#include <map>
#include <string>

#include "rules/json.h"

namespace kova {

// Money as whole cents, rounded by the till's rounding rule.
std::int64_t to_cents(double amount);
double from_cents(std::int64_t cents);

struct JournalSale {
  static constexpr const char* SAVED = "saved";          // on the server
  static constexpr const char* QUEUED = "queued";        // in the outbox, not sent yet
  static constexpr const char* PUSHED = "pushed";        // queued, then sent: a saved sale
  static constexpr const char* DISCARDED = "discarded";  // taken out of the outbox unsent

  std::string client_txn_id;
  std::string tx = "sale";  // "sale" or "return"
  std::string saletype = "cash";
  std::int64_t invoice_no = 0;
  std::string slip_no;
  std::string status = SAVED;
  std::int64_t grand_total = 0;
  // Taken in (a sale) or paid back (a return) per payment account id, change included.
  std::map<std::int64_t, std::int64_t> payments;
  std::int64_t change = 0;  // handed back in cash
  std::int64_t credit = 0;  // left on the customer's account
  double at = 0;            // unix seconds; 0 records the time of recording

  bool is_return() const { return tx == "return"; }
};

// A sale payload as the sale screen saves or queues it. A payment entry without an account
// goes to `cash_account_id`; a cash sale or return with no entries was settled in cash at
// its grand total; what the entries leave unpaid is credit and what they exceed it by is
// change. Queued when it has a slip number and no invoice number yet.
JournalSale journal_sale_from_payload(const Json& payload, const std::string& client_txn_id,
                                      const std::string& tx, std::int64_t cash_account_id,
                                      std::int64_t invoice_no = 0, const std::string& slip_no = {});

// A paid restaurant order: its `splits` hold the amounts posted per account (cash already
// net of change), `cash_change` the change handed back. `key` identifies the order across
// an offline settlement and its later push (the local reference or "order:<number>").
JournalSale journal_sale_from_settlement(const Json& settle_payload, double net_total,
                                         const std::string& key, std::int64_t order_no,
                                         std::int64_t cash_account_id,
                                         const std::string& slip_no = {});

}  // namespace kova
