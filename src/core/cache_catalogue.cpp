// Categories, customers, booker and area lists, and the restaurant table list.
#include <QString>

#include "core/cache.h"
#include "core/cache_readers.h"
#include "core/cache_values.h"
#include "core/sqlite_db.h"

namespace kova {

namespace cv = cache_values;

namespace {

// Hands back a reference, either to `rows` itself or to one shared empty array, so nothing is
// copied and a reply that is not an array simply loops zero times. The caller's `rows` must
// outlive the result.
const Json& _list(const Json& rows) {
  static const Json EMPTY = Json::array();
  return rows.is_array() ? rows : EMPTY;
}

std::vector<Json> _payloads(SqliteStmt& st, int col = 0) {
  std::vector<Json> out;
  while (st.step()) out.push_back(cv::parse_object(st.text(col)));
  // A read that breaks off midway drops the rows gathered so far: callers get the whole list or an
  // empty one, and cannot tell a failure from an empty table.
  if (st.failed()) return {};
  return out;
}

}  // namespace

// Rows are cleaned and filtered before the lock is taken, so the lock covers only the database
// work. The delete and the inserts share one transaction, so a reader on another connection sees
// the old list or the new one. An empty or non-array `rows` still clears the table.
int Cache::replace_categories(const Json& rows) {
  struct Row {
    std::int64_t id;
    std::string name;
    Json payload;
  };
  std::vector<Row> prepared;
  for (const Json& row : _list(rows)) {
    if (!row.is_object()) continue;
    const std::int64_t id = cv::to_int(cv::first_of(row, {"t_id", "id"}));
    const std::string name = cv::trim(cv::to_text(cv::first_of(row, {"cat_name", "name"})));
    if (id <= 0 || name.empty()) continue;
    Json payload = row;
    // The cleaned id and name go back under both spellings, so the payload agrees with the columns
    // whichever key is read later.
    payload["id"] = id;
    payload["t_id"] = id;
    payload["name"] = name;
    payload["cat_name"] = name;
    prepared.push_back({id, name, std::move(payload)});
  }
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return 0;
  SqliteTransaction tx(*_db);
  if (!tx.ok() || !_db->exec("DELETE FROM categories")) _fail("category write");
  // When an id comes twice the later row wins, yet the returned count covers both: two rows with
  // id 5 give 2 and leave one stored.
  auto st = _db->prepare("INSERT OR REPLACE INTO categories(t_id, name, payload) VALUES(?, ?, ?)");
  for (const Row& r : prepared) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    st.reset();
    st.bind(1, r.id).bind(2, r.name).bind(3, cv::dump(r.payload));
    if (!st.run()) _fail("category write");
  }
  if (!tx.commit()) _fail("category write");
  return static_cast<int>(prepared.size());
}

// Adds or overwrites by id without clearing first: customers not in `rows` stay, and an empty list
// changes nothing.
int Cache::upsert_customers(const Json& rows) {
  const Json& list = _list(rows);
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open() || list.empty()) return 0;
  SqliteTransaction tx(*_db);
  if (!tx.ok()) _fail("customer write");
  // A replace writes the whole row anew, so no column keeps its earlier value when a customer
  // comes again.
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO customers(t_id, name, mobile, area_id, blob, payload) VALUES(?, ?, "
      "?, ?, ?, ?)");
  for (const Json& row : list) {
    const Json name = cv::member(row, "name");
    const Json mobile = cv::member(row, "mobile");
    st.reset();
    st.bind(1, cv::to_int(cv::first_of(row, {"t_id", "id"})))
        .bind(2, cv::to_text(name))
        .bind(3, cv::to_text(mobile))
        .bind(4, cv::to_int(cv::member(row, "area_id")))
        .bind(5, cv::blob({name, mobile}))
        .bind(6, cv::dump(row));
    if (!st.run()) _fail("customer write");
  }
  if (!tx.commit()) _fail("customer write");
  return static_cast<int>(list.size());
}

void Cache::replace_lists(const Json& bookers, const Json& areas) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return;
  SqliteTransaction tx(*_db);
  // Both tables are emptied and refilled in one transaction, so new bookers are never committed
  // beside old areas.
  if (!tx.ok() || !_db->exec("DELETE FROM bookers; DELETE FROM areas;")) _fail("list write");
  // A table name cannot be a bound parameter, so it is joined into the SQL; only the two literals
  // below reach it. The `auto` record lets one body serve both record types.
  const auto write = [&](const char* table, const auto& records) {
    auto st =
        _db->prepare(std::string("INSERT OR REPLACE INTO ") + table + "(id, name) VALUES(?, ?)");
    for (const auto& record : records) {
      st.reset();
      st.bind(1, record.id).bind(2, record.name);
      if (!st.run()) _fail("list write");
    }
  };
  write("bookers", read_bookers(bookers));
  write("areas", read_areas(areas));
  if (!tx.commit()) _fail("list write");
}

int Cache::replace_restaurant_tables(const Json& rows) {
  struct Row {
    std::int64_t id;
    std::string name;
    std::int64_t status, invoice;
    Json payload;
  };
  std::vector<Row> prepared;
  for (const Json& row : _list(rows)) {
    if (!row.is_object()) continue;
    const std::int64_t id = cv::to_int(cv::first_of(row, {"t_id", "table_id", "id"}));
    // Unlike a category, a table without a name is kept; only the id is required.
    if (id <= 0) continue;
    Row r{id, cv::trim(cv::to_text(cv::member(row, "name"))), cv::to_int(cv::member(row, "status")),
          cv::to_int(cv::member(row, "invoice")), row};
    r.payload["id"] = id;
    r.payload["t_id"] = id;
    r.payload["table_id"] = id;
    r.payload["name"] = r.name;
    r.payload["status"] = r.status;
    r.payload["invoice"] = r.invoice;
    prepared.push_back(std::move(r));
  }
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return 0;
  SqliteTransaction tx(*_db);
  if (!tx.ok() || !_db->exec("DELETE FROM restaurant_tables")) _fail("table list write");
  // `local_ref` is written empty for every row, so no earlier value survives a replace.
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_tables(t_id, name, status, invoice, local_ref, payload) "
      "VALUES(?, ?, ?, ?, '', ?)");
  for (const Row& r : prepared) {
    st.reset();
    st.bind(1, r.id)
        .bind(2, r.name)
        .bind(3, r.status)
        .bind(4, r.invoice)
        .bind(5, cv::dump(r.payload));
    if (!st.run()) _fail("table list write");
  }
  if (!tx.commit()) _fail("table list write");
  return static_cast<int>(prepared.size());
}

// The product count is kept by the cache (it is asked before every lookup); the others are
// counted on a reader, so a sync in progress never holds them up.
std::map<std::string, std::int64_t> Cache::counts() const {
  using Counts = std::map<std::string, std::int64_t>;
  const Counts none{{"products", 0}, {"customers", 0}, {"categories", 0}};
  Counts out = read_snapshot<Counts>(_reader_pool(), [](SqliteDb& db) {
    Counts n;
    for (const char* table : {"customers", "categories"})
      n[table] = db.scalar_int(std::string("SELECT count(*) FROM ") + table).value_or(0);
    return n;
  });
  // The map is empty only when no reader or snapshot could be had; callers then get zeros for all
  // three keys, products included.
  if (out.empty()) return none;
  out["products"] = _product_count.load();
  return out;
}

std::optional<Json> Cache::product_by_code(const std::string& code) const {
  return read_snapshot<std::optional<Json>>(
      _reader_pool(), [&](SqliteDb& db) -> std::optional<Json> {
        // The folded comparison lets SQLite use the index on `lower(code)`; the second one then
        // demands the exact case. Looking for "Ab1" finds "AB1" and "Ab1" through the index and
        // keeps only "Ab1". If several products share a code, the lowest `prod_id` wins.
        auto st = db.prepare(
            "SELECT payload FROM products WHERE lower(code) = lower(?1) AND code = ?1 "
            "ORDER BY prod_id LIMIT 1");
        st.bind(1, code);
        if (!st.step()) return std::nullopt;
        return cv::parse_object(st.text(0));
      });
}

std::vector<Json> Cache::categories() const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  // This reads on the writer's connection, so it waits for a write holding the lock. `st` is
  // declared after the guard and is therefore destroyed before the lock is released.
  auto st = _db->prepare("SELECT payload FROM categories ORDER BY lower(name), t_id");
  return _payloads(st);
}

std::vector<Json> Cache::search_customers(const std::string& term, std::int64_t area_id,
                                          int limit) const {
  const std::string t = cv::trim(term);
  // The constant condition lets each filter be added with AND, whichever of them apply.
  std::string sql = "SELECT payload FROM customers WHERE 1";
  if (!t.empty()) sql += " AND (name LIKE ?1 OR mobile LIKE ?1)";
  if (area_id != 0) sql += " AND area_id = ?2";
  // Numbered parameters keep their places when a filter is left out: with no term and no area, the
  // limit is still bound as 3.
  sql += " ORDER BY name, t_id LIMIT ?3";
  std::lock_guard<std::recursive_mutex> g(_lock);
  // SQLite takes a negative LIMIT as no limit, so -1 would otherwise return every match.
  if (!is_open() || limit <= 0) return {};
  auto st = _db->prepare(sql);
  if (!t.empty()) st.bind(1, "%" + t + "%");
  if (area_id != 0) st.bind(2, area_id);
  st.bind(3, limit);
  return _payloads(st);
}

std::optional<Json> Cache::customer(std::int64_t t_id) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return std::nullopt;
  auto st = _db->prepare("SELECT payload FROM customers WHERE t_id = ?");
  st.bind(1, t_id);
  if (!st.step()) return std::nullopt;
  return cv::parse_object(st.text(0));
}

namespace {
template <typename Record>
std::vector<Record> _id_names(SqliteStmt& st) {
  // `Record` must be buildable from an id and a name in that order, matching the two selected
  // columns.
  std::vector<Record> out;
  while (st.step()) out.push_back(Record{st.int64(0), st.text(1)});
  if (st.failed()) return {};
  return out;
}
}  // namespace

std::vector<Booker> Cache::bookers() const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  auto st = _db->prepare("SELECT id, name FROM bookers ORDER BY name, id");
  return _id_names<Booker>(st);
}

std::vector<Area> Cache::areas(const std::string& term) const {
  std::vector<Area> all;
  {
    std::lock_guard<std::recursive_mutex> g(_lock);
    if (!is_open()) return {};
    auto st = _db->prepare("SELECT id, name FROM areas ORDER BY name, id");
    all = _id_names<Area>(st);
  }
  // The filter runs after the lock is released, on the copied list, so it holds up no writer. An
  // empty term returns every area, and matches keep the name order of the query.
  const std::string needle = cv::lower(term);
  if (needle.empty()) return all;
  std::vector<Area> out;
  for (Area& a : all)
    if (cv::lower(a.name).find(needle) != std::string::npos) out.push_back(std::move(a));
  return out;
}

}  // namespace kova
