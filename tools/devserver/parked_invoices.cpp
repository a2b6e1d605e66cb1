/*
 * Keeps unfinished invoices in the temp_invoices table, one row per draft. The full sale is stored
 * as JSON text in the payload, while the name, item count and amount are copied into columns, so
 * that listing need not parse any payload. Saving either adds a row or overwrites an existing one,
 * and the id it returns is what fetching and deleting expect. Each operation holds the store's
 * lock while it uses the database.
 */
#include "parked_invoices.h"

#include "core/sqlite_db.h"
#include "dev_store.h"
#include "http_util.h"
#include "invoice_service.h"

namespace kova::devserver {

Json ParkedInvoices::list(const std::string& tx) {
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare(
      "SELECT id, customer_name, item_count, amount, updated_at FROM temp_invoices WHERE tx = ? "
      "ORDER BY id DESC");
  st.bind(1, checked_tx(tx));
  // Starts as an array so that a list without drafts is sent as [] and not null.
  Json results = Json::array();
  while (st.step()) {
    results.push_back({{"id", st.int64(0)},
                       {"customer_name", st.text(1)},
                       {"item_count", st.int64(2)},
                       {"amount", st.real(3)},
                       {"updated_at", st.text(4)}});
  }
  return {{"results", results}};
}

// Stores a draft and returns its id. The body is read and its kind checked before the lock is
// taken, so a refused request does not hold up others.
Json ParkedInvoices::save(const Json& body) {
  const Json& sale = member_object(body, "sale");
  const std::string tx = checked_tx(member_text(body, "tx", "sale"));
  const std::int64_t temp_id = member_int(body, "temp_id", 0);
  std::string name = member_text(body, "customer_name");
  // The name shown in the list falls back from the body's customer_name to the sale's
  // customer_text, then to its cash_customer_name. It stays empty if all three are.
  if (name.empty()) name = text_of(sale.value("customer_text", Json("")));
  if (name.empty()) name = text_of(sale.value("cash_customer_name", Json("")));
  const std::int64_t items = sale.contains("products") && sale["products"].is_array()
                                 ? static_cast<std::int64_t>(sale["products"].size())
                                 : 0;
  const double amount = num(sale.value("grand_total", Json()));
  const std::string stamp = local_datetime_text(now_unix());
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  // A positive temp_id overwrites that draft. Zero, the default when the member is absent, or a
  // negative number adds a new one.
  if (temp_id > 0) {
    SqliteStmt st = db.prepare(
        "UPDATE temp_invoices SET tx = ?, customer_name = ?, item_count = ?, amount = ?, "
        "updated_at = ?, payload = ? "
        "WHERE id = ?");
    st.bind(1, tx)
        .bind(2, name)
        .bind(3, items)
        .bind(4, amount)
        .bind(5, stamp)
        .bind(6, sale.dump())
        .bind(7, temp_id);
    st.run();
    // SQLite counts matched rows even if their values stay the same, so saving an unchanged draft
    // again is not mistaken for a missing one.
    if (db.changes() == 0)
      throw not_found("not_found", "Parked invoice " + std::to_string(temp_id) + " was not found.");
    return {{"id", temp_id}};
  }
  SqliteStmt st = db.prepare(
      "INSERT INTO temp_invoices(tx, customer_name, item_count, amount, updated_at, payload) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  st.bind(1, tx).bind(2, name).bind(3, items).bind(4, amount).bind(5, stamp).bind(6, sale.dump());
  if (!st.run()) throw std::runtime_error(db.last_error());
  // Read while the lock is still held, as another insert on this connection would change it.
  return {{"id", db.last_insert_rowid()}};
}

// Reading leaves the draft in place; it goes only when remove is called.
Json ParkedInvoices::get(std::int64_t id) {
  auto guard = _store.lock();
  SqliteStmt st =
      _store.db().prepare("SELECT tx, customer_name, payload FROM temp_invoices WHERE id = ?");
  st.bind(1, id);
  if (!st.step())
    throw not_found("not_found", "Parked invoice " + std::to_string(id) + " was not found.");
  return {{"id", id},
          {"tx", st.text(0)},
          {"customer_name", st.text(1)},
          {"sale", Json::parse(st.text(2), nullptr, false)}};
}

Json ParkedInvoices::remove(std::int64_t id) {
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare("DELETE FROM temp_invoices WHERE id = ?");
  st.bind(1, id);
  st.run();
  // Deleting an absent row is no error in SQL, so the count is what reveals an unknown id. A
  // second delete of the same draft is therefore refused.
  if (_store.db().changes() == 0)
    throw not_found("not_found", "Parked invoice " + std::to_string(id) + " was not found.");
  return {{"deleted", true}, {"id", id}};
}

}  // namespace kova::devserver
