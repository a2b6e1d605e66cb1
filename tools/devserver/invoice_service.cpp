/*
 * Stores sales and returns as numbered invoices and keeps product stock and customer balances in
 * step with them. A save or update first looks for an earlier request with the same client_txn_id,
 * then checks the sale, then looks for a recent duplicate, and only after that writes the invoice,
 * its log entry, stock and balance under one transaction. Updating and removing first undo the
 * effect of the stored payload, so that payload must keep the figures that were applied. Every
 * public method of the service holds the store's lock while it uses the database; the helpers rely
 * on their caller for it.
 */
#include "invoice_service.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "catalogue_queries.h"
#include "core/sqlite_db.h"
#include "dev_store.h"
#include "http_util.h"
#include "pricing_check.h"

namespace kova::devserver {
namespace {

const std::vector<std::string> SALE_TYPES = {"cash", "credit", "cash_return", "credit_return"};

bool _is_credit(const std::string& t) { return t == "credit" || t == "credit_return"; }

// A checked sale, ready to store.
struct PreparedSale {
  Json sale;
  std::string tx;
  std::string saletype;
  std::int64_t customer_id = 0;
  std::string fingerprint;
  std::string offline_no, terminal, slip_day;
  std::int64_t slip_seq = 0;
};

// Works from the right, so the terminal part may itself contain dashes. "OFF-T1-261215-7" gives
// terminal "T1", slip_day "261215" and slip_seq 7. Text of another shape leaves all three fields
// at their defaults and is still stored as offline_no, not refused.
void _split_slip(PreparedSale& p) {
  // OFF-<terminal>-<yymmdd>-<seq>
  const std::string& s = p.offline_no;
  const size_t last = s.rfind('-');
  if (s.rfind("OFF-", 0) != 0 || last == std::string::npos || last < 5) return;
  const size_t prev = s.rfind('-', last - 1);
  if (prev == std::string::npos || prev < 4) return;
  const std::string seq = s.substr(last + 1);
  // Nine digits at most keep stoll within range.
  if (seq.empty() || seq.size() > 9 || seq.find_first_not_of("0123456789") != std::string::npos)
    return;
  p.slip_seq = std::stoll(seq);
  p.slip_day = s.substr(prev + 1, last - prev - 1);
  p.terminal = s.substr(4, prev - 4);
}

// Checks a sale and derives everything the tables need, writing nothing itself, so a throw from
// here leaves the database as it was. It works on a copy of the input, which gains product
// defaults and becomes the stored payload.
PreparedSale _prepare(SqliteDb& db, const Json& sale_in) {
  PreparedSale p;
  p.sale = sale_in;
  Json& sale = p.sale;
  p.saletype = member_text(sale, "saletype", "cash");
  if (p.saletype.empty()) p.saletype = "cash";
  if (std::find(SALE_TYPES.begin(), SALE_TYPES.end(), p.saletype) == SALE_TYPES.end()) {
    throw bad_request("Unknown sale type " + p.saletype + ".");
  }
  p.tx = tx_of_saletype(p.saletype);
  if (!sale.contains("products") || !sale["products"].is_array())
    throw bad_request("Member sale.products must be a list.");
  if (sale["products"].empty()) throw bad_request("The invoice has no items.");
  if (sale["products"].size() > 1000) throw bad_request("The invoice has too many items.");
  std::vector<Json> products;
  std::vector<std::string> keys;
  for (size_t i = 0; i < sale["products"].size(); ++i) {
    Json& item = sale["products"][i];
    if (!item.is_object())
      throw bad_request("Line " + std::to_string(i + 1) + " is not an object.");
    const std::int64_t id = int_of(item.value("id", Json()));
    const std::string code = text_of(item.value("code", Json("")));
    // A positive id decides the product; the code is consulted only without one.
    std::optional<Json> product = id > 0 ? product_by_id(db, id) : product_by_code(db, code);
    if (!product) {
      throw not_found("product_not_found", "Line " + std::to_string(i + 1) + ": product " +
                                               (code.empty() ? "#" + std::to_string(id) : code) +
                                               " was not found.");
    }
    // Filled in before the pricing check, so that check and the stored payload see the same
    // values. A value sent by the client is kept.
    if (!item.contains("fbr_sale_type"))
      item["fbr_sale_type"] = product->value("fbr_sale_type", Json(""));
    if (!item.contains("minimum_rate_lock"))
      item["minimum_rate_lock"] = product->value("minimum_rate_lock", Json(0.0));
    products.push_back(*product);
    char key[160];
    // Identifies a line by product, quantities and price at four decimals, so 2 and 2.0 give the
    // same key. Names and other details do not count.
    std::snprintf(key, sizeof key, "%lld:%.4f:%.4f:%.4f:%.4f",
                  static_cast<long long>((*product)["prod_id"].get<std::int64_t>()),
                  num(item.value("qty", Json())), num(item.value("pcs", Json())),
                  num(item.value("bonus", Json())), num(item.value("price", Json())));
    keys.push_back(key);
  }
  // products holds one entry per line in the same order as sale.products, and the comparison
  // receives both lists.
  if (auto diff = first_pricing_difference(sale, products))
    throw HttpError(422, "validation_failed", *diff);
  p.customer_id = int_of(sale.value("customer", Json()));
  if (_is_credit(p.saletype) && p.customer_id <= 0) {
    throw HttpError(400, "customer_required", "A credit invoice needs a customer.");
  }
  if (p.customer_id > 0 && !customer_by_id(db, p.customer_id)) {
    throw not_found("customer_not_found",
                    "Customer " + std::to_string(p.customer_id) + " was not found.");
  }
  // Sorting makes the fingerprint independent of line order. A walk-in sale of 2 pieces of product
  // 12 at 75 without a phone gives "sale|0||150.00|12:2.0000:0.0000:0.0000:75.0000".
  std::sort(keys.begin(), keys.end());
  char total[64];
  std::snprintf(total, sizeof total, "%.2f", num(sale.value("grand_total", Json())));
  p.fingerprint = p.tx + "|" + std::to_string(p.customer_id) + "|" +
                  text_of(sale.value("cash_customer_phone", Json(""))) + "|" + total;
  for (const auto& k : keys) p.fingerprint += "|" + k;
  p.offline_no = text_of(sale.value("offline_no", Json("")));
  _split_slip(p);
  return p;
}

// The name shown in lists: the customer text, or the cash customer's name when that is empty.
std::string _party(const Json& sale) {
  std::string s = text_of(sale.value("customer_text", Json("")));
  if (s.empty()) s = text_of(sale.value("cash_customer_name", Json("")));
  return s;
}

// Moves stock for every line: sales take it out, returns put it back.
void _move_stock(SqliteDb& db, const Json& sale, const std::string& tx, double direction) {
  SqliteStmt st = db.prepare(
      "UPDATE products SET payload = json_set(payload, '$.present_stock', "
      "json_extract(payload, '$.present_stock') + ?) WHERE prod_id = ? "
      "AND json_extract(payload, '$.no_stock_manage') = 0");
  // direction is 1 to apply an invoice and -1 to undo it. Selling 3 units adds -3 to stock;
  // undoing that sale adds 3 back, and a return has the opposite signs.
  const double sign = (tx == "return" ? 1.0 : -1.0) * direction;
  for (const auto& item : sale["products"]) {
    double pack = num(item.value("p_per_pack", Json()), 1.0);
    if (pack == 0) pack = 1;
    // Stock is counted in packs, with loose pieces as a fraction: qty 2, pcs 6, p_per_pack 12 and
    // bonus 1 make 3.5. A missing or zero pack size counts as 1, which avoids a division by zero.
    const double units = num(item.value("qty", Json())) + num(item.value("pcs", Json())) / pack +
                         num(item.value("bonus", Json()));
    // The statement is prepared once and reused, so it has to be reset before each new set of
    // values.
    st.reset();
    st.bind(1, sign * units).bind(2, int_of(item.value("id", Json())));
    st.run();
  }
}

void _move_balance(SqliteDb& db, const Json& sale, const std::string& saletype,
                   std::int64_t customer, double direction) {
  if (customer <= 0 || !_is_credit(saletype)) return;
  const double grand = num(sale.value("grand_total", Json()));
  const double received = num(sale.value("total_received_all", Json()));
  // Only the unpaid part moves the balance. A credit sale of 1000 with 400 received adds 600; a
  // credit return with the same figures takes 600 off. Direction -1 reverses either.
  const double change = (saletype == "credit" ? grand - received : -(grand - received)) * direction;
  SqliteStmt st = db.prepare(
      "UPDATE customers SET payload = json_set(payload, '$.balance', json_extract(payload, "
      "'$.balance') + ?, "
      "'$.updated_at', ?), updated_at = ? WHERE t_id = ?");
  const std::string now = now_iso_micro();
  st.bind(1, change).bind(2, now).bind(3, now).bind(4, customer);
  st.run();
}

// Returns the number of the newest matching invoice in the time window, or 0 for none. Removed
// invoices do not count. except_id keeps an invoice being updated from matching itself; save
// passes 0.
std::int64_t _duplicate_of(SqliteDb& db, const std::string& fingerprint, std::int64_t except_id) {
  SqliteStmt st = db.prepare(
      "SELECT invoice_no FROM invoices WHERE fingerprint = ? AND deleted = 0 AND created_at >= ? "
      "AND id != ? "
      "ORDER BY id DESC LIMIT 1");
  st.bind(1, fingerprint)
      .bind(2, now_unix() - InvoiceService::DUPLICATE_WINDOW_SECONDS)
      .bind(3, except_id);
  return st.step() ? st.int64(0) : 0;
}

struct StoredInvoice {
  std::int64_t id = 0;
  std::string saletype;
  std::int64_t customer_id = 0;
  Json sale;
};

// Finds an invoice that has not been removed. The row id it returns is what later statements use,
// since the number alone does not tell a sale from a return.
std::optional<StoredInvoice> _find(SqliteDb& db, const std::string& tx, std::int64_t no) {
  SqliteStmt st = db.prepare(
      "SELECT id, saletype, customer_id, payload FROM invoices WHERE tx = ? AND invoice_no = ? AND "
      "deleted = 0");
  st.bind(1, tx).bind(2, no);
  if (!st.step()) return std::nullopt;
  return StoredInvoice{st.int64(0), st.text(1), st.int64(2),
                       Json::parse(st.text(3), nullptr, false)};
}

void _log_txn(SqliteDb& db, const std::string& txn, const std::string& tx, std::int64_t no) {
  // Requests without an id are not logged, so repeats of them cannot be recognised.
  if (txn.empty()) return;
  SqliteStmt st = db.prepare(
      "INSERT OR IGNORE INTO txn_log(client_txn_id, tx, invoice_no, created_at) VALUES (?, ?, ?, "
      "?)");
  st.bind(1, txn).bind(2, tx).bind(3, no).bind(4, now_unix());
  st.run();
}

// Answers a repeated request from the log, without checking or writing the sale again. The
// invoice's replays counter is raised so that repeats stay visible in everything().
std::optional<Json> _replay(SqliteDb& db, const std::string& txn) {
  if (txn.empty()) return std::nullopt;
  SqliteStmt st = db.prepare("SELECT tx, invoice_no FROM txn_log WHERE client_txn_id = ?");
  st.bind(1, txn);
  if (!st.step()) return std::nullopt;
  const std::string tx = st.text(0);
  const std::int64_t no = st.int64(1);
  SqliteStmt up =
      db.prepare("UPDATE invoices SET replays = replays + 1 WHERE tx = ? AND invoice_no = ?");
  up.bind(1, tx).bind(2, no);
  up.run();
  return Json{{"invoice_no", no}, {"replayed", true}, {"tx", tx}};
}

std::string _txn_of(const Json& body) {
  const std::string txn = member_text(body, "client_txn_id");
  if (txn.size() > 100) throw bad_request("Member client_txn_id is too long.");
  return txn;
}

}  // namespace

// Names other than the two returns count as a sale, so an unknown type has to be rejected before
// this is called, as _prepare does.
std::string tx_of_saletype(const std::string& saletype) {
  return saletype == "cash_return" || saletype == "credit_return" ? "return" : "sale";
}

// An empty kind means "sale"; other unknown text is a 400, not an empty result.
std::string checked_tx(const std::string& tx) {
  if (tx.empty()) return "sale";
  if (tx != "sale" && tx != "return") throw bad_request("tx must be sale or return.");
  return tx;
}

// Stores a new invoice, or answers with the earlier one when the same client_txn_id was already
// saved. The lock is held from the replay check to the commit, so two requests with one id cannot
// both find the log empty.
Json InvoiceService::save(const Json& body) {
  const Json& sale = member_object(body, "sale");
  const std::string txn = _txn_of(body);
  const bool confirm = member_bool(body, "confirm_duplicate", false);
  const std::int64_t ref = member_int(body, "ref_sale_invoice", 0);
  const std::string temp_id = member_text(body, "temp_invoice_id");
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  // Must come before the checks. A retry after a lost reply would otherwise be refused as a
  // possible duplicate of its own first attempt, or fail because a product has changed since.
  if (auto replay = _replay(db, txn)) return *replay;
  PreparedSale p = _prepare(db, sale);
  if (ref > 0) {
    if (p.tx != "return") throw bad_request("Only a return can refer to a sale invoice.");
    // The sale must still exist and not be removed. The reference is kept in the payload only and
    // does not alter the sale itself.
    if (!_find(db, "sale", ref))
      throw not_found("not_found", "Sale invoice " + std::to_string(ref) + " was not found.");
    p.sale["ref_sale_invoice"] = ref;
  }
  if (!confirm) {
    // Looks for the same content under a different or absent client_txn_id. The client can repeat
    // the request with confirm_duplicate to save it anyway.
    if (const std::int64_t dup = _duplicate_of(db, p.fingerprint, 0)) {
      throw HttpError(409, "possible_duplicate",
                      "Invoice " + std::to_string(dup) +
                          " with the same customer, items and total was saved less than a minute "
                          "ago. Save this one too?",
                      {{"duplicate_of", dup}});
    }
  }
  SqliteTransaction t(db);
  // Sales and returns have separate number series. Reading and raising last_no under the same lock
  // keeps two saves from getting the same number.
  SqliteStmt next = db.prepare("SELECT last_no + 1 FROM invoice_series WHERE tx = ?");
  next.bind(1, p.tx);
  const std::int64_t no = next.step() ? next.int64(0) : 1;
  SqliteStmt up = db.prepare("UPDATE invoice_series SET last_no = ? WHERE tx = ?");
  up.bind(1, no).bind(2, p.tx);
  up.run();
  // Set before the payload is dumped, so the stored JSON carries the number too.
  p.sale["invoice_no"] = no;
  const double now = now_unix();
  SqliteStmt st = db.prepare(
      "INSERT INTO invoices(tx, invoice_no, client_txn_id, offline_no, terminal, slip_day, "
      "slip_seq, saletype, "
      "customer_id, party, cash_phone, fingerprint, sub_total, grand_total, received, created_at, "
      "updated_at, payload) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st.bind(1, p.tx)
      .bind(2, no)
      .bind(3, txn)
      .bind(4, p.offline_no)
      .bind(5, p.terminal)
      .bind(6, p.slip_day);
  st.bind(7, p.slip_seq).bind(8, p.saletype).bind(9, p.customer_id).bind(10, _party(p.sale));
  st.bind(11, text_of(p.sale.value("cash_customer_phone", Json("")))).bind(12, p.fingerprint);
  st.bind(13, num(p.sale.value("sub_total", Json())))
      .bind(14, num(p.sale.value("grand_total", Json())));
  st.bind(15, num(p.sale.value("total_received_all", Json())))
      .bind(16, now)
      .bind(17, now)
      .bind(18, p.sale.dump());
  if (!st.run()) throw std::runtime_error(db.last_error());
  // Logged in the same transaction as the invoice, so an id is not recorded for a sale that was
  // not committed.
  _log_txn(db, txn, p.tx, no);
  _move_stock(db, p.sale, p.tx, 1.0);
  _move_balance(db, p.sale, p.saletype, p.customer_id, 1.0);
  // A parked invoice turned into a real one disappears in the same commit, so it cannot stay
  // behind after a successful save.
  if (!temp_id.empty()) {
    SqliteStmt del = db.prepare("DELETE FROM temp_invoices WHERE id = ?");
    del.bind(1, int_of(Json(temp_id)));
    del.run();
  }
  if (!t.commit()) throw std::runtime_error(db.last_error());
  return {{"invoice_no", no},
          {"replayed", false},
          {"tx", p.tx},
          {"grand_total", p.sale.value("grand_total", Json(0))}};
}

// Replaces an invoice in place: its number and creation time stay, while the old stock and balance
// effects are undone and the new ones applied.
Json InvoiceService::update(std::int64_t invoice_no, const Json& body) {
  const Json& sale = member_object(body, "sale");
  const std::string txn = _txn_of(body);
  const bool confirm = member_bool(body, "confirm_duplicate", false);
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  if (auto replay = _replay(db, txn)) return *replay;
  PreparedSale p = _prepare(db, sale);
  // The kind comes from the new sale type, so an update cannot turn a sale into a return: a
  // "cash_return" sent for sale 12 is looked up as return 12.
  const auto old = _find(db, p.tx, invoice_no);
  if (!old)
    throw not_found("not_found", "Invoice " + std::to_string(invoice_no) + " was not found.");
  if (!confirm) {
    // created_at does not change on update, so the window is measured from when the other invoice
    // was first saved.
    if (const std::int64_t dup = _duplicate_of(db, p.fingerprint, old->id)) {
      throw HttpError(409, "possible_duplicate",
                      "Invoice " + std::to_string(dup) +
                          " with the same customer, items and total was saved less than a minute "
                          "ago. Save this one too?",
                      {{"duplicate_of", dup}});
    }
  }
  SqliteTransaction t(db);
  // Undone with the stored sale, type and customer, not the new ones, since any of them may have
  // changed. If a credit sale of 1000 becomes 800 with nothing received, the balance moves by
  // -1000 and then +800, in all -200.
  _move_stock(db, old->sale, p.tx, -1.0);
  _move_balance(db, old->sale, old->saletype, old->customer_id, -1.0);
  p.sale["invoice_no"] = invoice_no;
  // Keeps the slip number when the client leaves it out. The contains test is also needed because
  // old is const, and reading a missing key through a const Json is undefined.
  if (old->sale.contains("offline_no") && !p.sale.contains("offline_no"))
    p.sale["offline_no"] = old->sale["offline_no"];
  SqliteStmt st = db.prepare(
      "UPDATE invoices SET saletype = ?, customer_id = ?, party = ?, cash_phone = ?, fingerprint = "
      "?, sub_total = ?, "
      "grand_total = ?, received = ?, updated_at = ?, payload = ? WHERE id = ?");
  st.bind(1, p.saletype).bind(2, p.customer_id).bind(3, _party(p.sale));
  st.bind(4, text_of(p.sale.value("cash_customer_phone", Json("")))).bind(5, p.fingerprint);
  st.bind(6, num(p.sale.value("sub_total", Json())))
      .bind(7, num(p.sale.value("grand_total", Json())));
  st.bind(8, num(p.sale.value("total_received_all", Json())))
      .bind(9, now_unix())
      .bind(10, p.sale.dump())
      .bind(11, old->id);
  if (!st.run()) throw std::runtime_error(db.last_error());
  _log_txn(db, txn, p.tx, invoice_no);
  _move_stock(db, p.sale, p.tx, 1.0);
  _move_balance(db, p.sale, p.saletype, p.customer_id, 1.0);
  if (!t.commit()) throw std::runtime_error(db.last_error());
  return {{"invoice_no", invoice_no}, {"replayed", false}, {"tx", p.tx}};
}

// Returns the stored payload, with number, kind and dates set from the lookup and the row, so
// these replace any values of the same name that the client sent.
Json InvoiceService::get(std::int64_t invoice_no, const std::string& tx) {
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  SqliteStmt st = db.prepare(
      "SELECT payload, created_at FROM invoices WHERE tx = ? AND invoice_no = ? AND deleted = 0");
  st.bind(1, checked_tx(tx)).bind(2, invoice_no);
  if (!st.step())
    throw not_found("not_found", "Invoice " + std::to_string(invoice_no) + " was not found.");
  Json sale = Json::parse(st.text(0), nullptr, false);
  sale["invoice_no"] = invoice_no;
  sale["tx"] = checked_tx(tx);
  sale["date"] = local_date_text(st.real(1));
  sale["created_at"] = local_datetime_text(st.real(1));
  return sale;
}

// Lists the newest numbers first. A term of digits alone matches either the invoice number or part
// of the party name; other text matches the name only.
Json InvoiceService::list(const std::string& tx, const std::string& term, int limit) {
  auto guard = _store.lock();
  std::string sql =
      "SELECT invoice_no, created_at, party, saletype, grand_total, received FROM invoices "
      "WHERE tx = ? AND deleted = 0";
  const bool digits = !term.empty() && term.find_first_not_of("0123456789") == std::string::npos;
  if (!term.empty()) sql += digits ? " AND (invoice_no = ? OR party LIKE ?)" : " AND party LIKE ?";
  sql += " ORDER BY invoice_no DESC LIMIT ?";
  SqliteStmt st = _store.db().prepare(sql);
  // k follows the placeholders as the SQL was built: kind, number if the term is digits, name
  // pattern if there is a term, then limit. A change to the conditions above must be mirrored
  // here.
  int k = 1;
  st.bind(k++, checked_tx(tx));
  // Up to 17 digits fit a 64-bit integer. A longer term still has its placeholder filled, with -1,
  // so that only the name can match and stoll does not throw.
  if (digits && term.size() < 18) {
    st.bind(k++, static_cast<std::int64_t>(std::stoll(term)));
  } else if (digits) {
    st.bind(k++, static_cast<std::int64_t>(-1));
  }
  if (!term.empty()) st.bind(k++, "%" + term + "%");
  st.bind(k, limit);
  Json results = Json::array();
  while (st.step()) {
    const std::string type = st.text(3);
    results.push_back({{"invoice_no", st.int64(0)},
                       {"date", local_date_text(st.real(1))},
                       {"party", st.text(2)},
                       {"is_cash", type == "cash" || type == "cash_return"},
                       {"saletype", type},
                       {"total_amount", st.real(4)},
                       {"received", st.real(5)}});
  }
  return {{"results", results}};
}

// Undoes stock and balance and marks the row as deleted. The row stays and the number series is
// not lowered, so the number is not given out again. A second call gives not_found, which keeps
// the effects from being undone twice.
Json InvoiceService::remove(std::int64_t invoice_no, const std::string& tx_in) {
  const std::string tx = checked_tx(tx_in);
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  const auto old = _find(db, tx, invoice_no);
  if (!old)
    throw not_found("not_found", "Invoice " + std::to_string(invoice_no) + " was not found.");
  SqliteTransaction t(db);
  _move_stock(db, old->sale, tx, -1.0);
  _move_balance(db, old->sale, old->saletype, old->customer_id, -1.0);
  SqliteStmt st = db.prepare("UPDATE invoices SET deleted = 1, updated_at = ? WHERE id = ?");
  st.bind(1, now_unix()).bind(2, old->id);
  st.run();
  if (!t.commit()) throw std::runtime_error(db.last_error());
  return {{"deleted", true}, {"invoice_no", invoice_no}, {"tx", tx}};
}

// A preview only: it reserves nothing, and save reads the series again, so another save in between
// takes the number shown.
std::int64_t InvoiceService::next_no(const std::string& tx) {
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare("SELECT last_no + 1 FROM invoice_series WHERE tx = ?");
  st.bind(1, checked_tx(tx));
  return st.step() ? st.int64(0) : 1;
}

// Tells a client whether a sale it sent had arrived. It tries client_txn_id first and falls back
// to offline_no; an unknown sale is a normal answer with found false, not an error. Unlike a
// replay, it does not raise the counter.
Json InvoiceService::lookup(const std::string& client_txn_id, const std::string& offline_no) {
  if (client_txn_id.empty() && offline_no.empty())
    throw bad_request("Give client_txn_id or offline_no.");
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  if (!client_txn_id.empty()) {
    SqliteStmt st = db.prepare("SELECT tx, invoice_no FROM txn_log WHERE client_txn_id = ?");
    st.bind(1, client_txn_id);
    if (st.step()) return {{"found", true}, {"invoice_no", st.int64(1)}, {"tx", st.text(0)}};
  }
  if (!offline_no.empty()) {
    // Removed invoices are included, since they did arrive. If several share a slip number, the
    // oldest is returned.
    SqliteStmt st = db.prepare(
        "SELECT tx, invoice_no, client_txn_id FROM invoices WHERE offline_no = ? ORDER BY id LIMIT "
        "1");
    st.bind(1, offline_no);
    if (st.step()) {
      return {{"found", true},
              {"invoice_no", st.int64(1)},
              {"tx", st.text(0)},
              {"client_txn_id", st.text(2)}};
    }
  }
  return {{"found", false}};
}

// Continues from the highest sequence stored for this terminal and day: after 1, 2 and 5 it gives
// 6, and with none it gives 1. Removed invoices count, so their slip numbers are not used again.
std::int64_t InvoiceService::next_slip_seq(const std::string& terminal, const std::string& day) {
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare(
      "SELECT COALESCE(MAX(slip_seq), 0) + 1 FROM invoices WHERE terminal = ? AND slip_day = ?");
  st.bind(1, terminal).bind(2, day);
  return st.step() ? st.int64(0) : 1;
}

// Dumps all invoices in order of insertion, including removed ones, with their deleted mark and
// replay count.
Json InvoiceService::everything() {
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare(
      "SELECT tx, invoice_no, client_txn_id, offline_no, terminal, saletype, customer_id, "
      "sub_total, grand_total, "
      "received, deleted, replays, created_at, payload FROM invoices ORDER BY id");
  Json out = Json::array();
  while (st.step()) {
    // Parsed without exceptions, so one unreadable payload gives an empty item list for its row
    // and does not fail the whole dump.
    const Json sale = Json::parse(st.text(13), nullptr, false);
    out.push_back(
        {{"tx", st.text(0)},
         {"invoice_no", st.int64(1)},
         {"client_txn_id", st.text(2)},
         {"offline_no", st.text(3)},
         {"terminal", st.text(4)},
         {"saletype", st.text(5)},
         {"customer", st.int64(6)},
         {"sub_total", st.real(7)},
         {"grand_total", st.real(8)},
         {"received", st.real(9)},
         {"deleted", st.int64(10) != 0},
         {"replays", st.int64(11)},
         {"created_at", local_datetime_text(st.real(12))},
         {"items", sale.is_object() ? sale.value("products", Json::array()) : Json::array()}});
  }
  return out;
}

}  // namespace kova::devserver
