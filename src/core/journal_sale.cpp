/*
 * Turns a sale payload or a restaurant settlement into one journal record with money in whole
 * cents. Both builders set the identity, numbers and status first and then the absolute grand
 * total, because _settle() measures the payment entries against that total to work out change and
 * credit. The settlement builder afterwards adds the cash change that its splits leave out.
 */
#include "core/journal_sale.h"

#include <cmath>

#include "rules/num.h"

namespace kova {

// Infinite or NaN amounts become 0. The second rounding matters because 19.99 * 100 is slightly
// below 1999 in binary, and cutting it off would lose a cent.
std::int64_t to_cents(double amount) {
  if (!std::isfinite(amount)) return 0;
  return round_to_int(round_to(amount, 2) * 100.0);
}

double from_cents(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

namespace {

bool _credit_type(const std::string& saletype) {
  return saletype == "credit" || saletype == "credit_return";
}

// A missing, zero or negative bank_id means the cash drawer.
std::int64_t _account(const Json& entry, std::int64_t cash_account_id) {
  const long long id =
      _int(entry.is_object() && entry.contains("bank_id") ? entry["bank_id"] : Json());
  return id > 0 ? id : cash_account_id;
}

// Fills payments, change and credit from entries taken against `grand`.
void _settle(JournalSale& s, const Json& entries, std::int64_t cash_account_id,
             bool no_entries_is_cash) {
  std::int64_t received = 0;
  if (entries.is_array()) {
    for (const Json& e : entries) {
      const std::int64_t amount =
          to_cents(_num(e.is_object() && e.contains("amount") ? e["amount"] : Json()));
      // Zero and negative amounts are skipped, so they neither create an account entry nor count
      // as received. Several entries for one account add up.
      if (amount <= 0) continue;
      s.payments[_account(e, cash_account_id)] += amount;
      received += amount;
    }
  }
  // Entries that are all zero count as no entries. A cash sale of 5000 cents is then booked as
  // 5000 in cash; a credit sale keeps payments empty and gets 5000 credit.
  if (received == 0 && no_entries_is_cash && s.grand_total > 0) {
    s.payments[cash_account_id] = s.grand_total;
    received = s.grand_total;
  }
  // At most one of the two is above zero: 1100 received against 1000 gives change 100, and 700
  // received gives credit 300.
  s.change = received > s.grand_total ? received - s.grand_total : 0;
  s.credit = received < s.grand_total ? s.grand_total - received : 0;
}

}  // namespace

JournalSale journal_sale_from_payload(const Json& payload, const std::string& client_txn_id,
                                      const std::string& tx, std::int64_t cash_account_id,
                                      std::int64_t invoice_no, const std::string& slip_no) {
  JournalSale s;
  s.client_txn_id = client_txn_id;
  s.tx = tx == "return" ? "return" : "sale";
  const Json type = payload.is_object() ? payload.value("saletype", Json()) : Json();
  s.saletype =
      type.is_string() && !type.get<std::string>().empty() ? type.get<std::string>() : "cash";
  s.invoice_no = invoice_no > 0 ? invoice_no : 0;
  s.slip_no = slip_no;
  // A record with neither an invoice number nor a slip number counts as saved.
  s.status = s.invoice_no == 0 && !slip_no.empty() ? JournalSale::QUEUED : JournalSale::SAVED;
  // The absolute value lets a negative total be compared with the positive amounts that _settle()
  // adds up.
  s.grand_total =
      std::abs(to_cents(_num(payload.is_object() ? payload.value("grand_total", Json()) : Json())));
  _settle(s, payload.is_object() ? payload.value("bank_payments", Json()) : Json(), cash_account_id,
          !_credit_type(s.saletype));
  return s;
}

JournalSale journal_sale_from_settlement(const Json& settle_payload, double net_total,
                                         const std::string& key, std::int64_t order_no,
                                         std::int64_t cash_account_id, const std::string& slip_no) {
  JournalSale s;
  s.client_txn_id = key;
  s.tx = "sale";
  const Json mode = settle_payload.is_object() ? settle_payload.value("mode", Json()) : Json();
  s.saletype =
      mode.is_string() && !mode.get<std::string>().empty() ? mode.get<std::string>() : "restaurant";
  s.invoice_no = order_no > 0 ? order_no : 0;
  s.slip_no = slip_no;
  s.status = s.invoice_no == 0 && !slip_no.empty() ? JournalSale::QUEUED : JournalSale::SAVED;
  s.grand_total = std::abs(to_cents(net_total));
  // Passing false means a settlement without splits becomes credit rather than assumed cash.
  _settle(s, settle_payload.is_object() ? settle_payload.value("splits", Json()) : Json(),
          cash_account_id, false);
  // The splits post the net amount; the change went out of the drawer on top of it.
  const std::int64_t change = to_cents(
      _num(settle_payload.is_object() ? settle_payload.value("cash_change", Json()) : Json()));
  // A net total of 950 with a cash split of 950 and 50 change is recorded as 1000 in cash and
  // change 50. Without a cash entry the change is not added, and count() avoids creating an empty
  // one.
  if (change > 0 && s.payments.count(cash_account_id)) {
    s.payments[cash_account_id] += change;
    s.change = change;
  }
  return s;
}

}  // namespace kova
