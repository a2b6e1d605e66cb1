// The restaurant runtime tables: dining tables, pending-order lists, order snapshots,
// offline actions and the print log. Server rows are keyed "server:<order_no>", rows made
// offline "local:<local_ref>".
#include <QString>

#include "core/cache.h"
#include "core/cache_values.h"
#include "core/clock.h"
#include "core/order_keys.h"
#include "core/sqlite_db.h"
#include "rules/num.h"

namespace kova {

namespace cv = cache_values;

namespace {

double _now() { return Clock::current().unix_seconds(); }

std::string _upper(const std::string& s) {
  return QString::fromStdString(s).toUpper().toStdString();
}

// The column when it holds something, else the payload's member, else `fallback`.
std::string _text_overlay(const std::string& column, const Json& payload, const char* key,
                          const std::string& fallback) {
  if (!column.empty()) return column;
  const Json v = cv::member(payload, key);
  return is_missing(v) ? fallback : cv::to_text(v);
}

}  // namespace

// ---- tables

std::vector<Json> Cache::restaurant_tables() const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  auto st = _db->prepare(
      "SELECT t_id, name, status, invoice, local_ref, payload FROM restaurant_tables ORDER BY "
      "t_id");
  std::vector<Json> out;
  while (st.step()) {
    Json row = cv::parse_object(st.text(5));
    const std::int64_t id = st.int64(0);
    row["id"] = id;
    row["t_id"] = id;
    row["table_id"] = id;
    row["name"] = st.text(1);
    row["status"] = st.int64(2);
    row["invoice"] = st.int64(3);
    row["local_ref"] = st.text(4);
    out.push_back(std::move(row));
  }
  if (st.failed()) return {};
  return out;
}

bool Cache::update_restaurant_table_status(std::int64_t table_id, std::int64_t status,
                                           std::int64_t invoice, const std::string& local_ref) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open() || table_id <= 0) return false;
  auto st = _db->prepare(
      "UPDATE restaurant_tables SET status = ?, invoice = ?, local_ref = ? WHERE t_id = ?");
  st.bind(1, status).bind(2, invoice).bind(3, local_ref).bind(4, table_id);
  if (!st.run()) _fail("table write");
  return _db->changes() > 0;
}

// ---- pending-order lists

int Cache::replace_restaurant_pending_orders(const std::string& order_type, const Json& rows) {
  const std::string type = _upper(order_type);
  struct Row {
    std::int64_t order_no;
    std::string status;
    const Json* payload;
  };
  std::vector<Row> prepared;
  if (rows.is_array()) {
    for (const Json& row : rows) {
      const std::int64_t no = cv::to_int(cv::member(row, "order_no"));
      if (no <= 0) continue;
      const Json status = cv::member(row, "status");
      prepared.push_back({no, is_missing(status) ? "pending" : cv::to_text(status), &row});
    }
  }
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return 0;
  SqliteTransaction tx(*_db);
  auto del =
      _db->prepare("DELETE FROM restaurant_pending_orders WHERE order_type = ? AND order_no > 0");
  del.bind(1, type);
  if (!tx.ok() || !del.run()) _fail("pending list write");
  auto ins = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_pending_orders(ref, order_no, order_type, status, "
      "local_ref, payload) "
      "VALUES(?, ?, ?, ?, '', ?)");
  for (const Row& r : prepared) {
    ins.reset();
    ins.bind(1, server_order_key(r.order_no))
        .bind(2, r.order_no)
        .bind(3, type)
        .bind(4, r.status)
        .bind(5, cv::dump(*r.payload));
    if (!ins.run()) _fail("pending list write");
  }
  if (!tx.commit()) _fail("pending list write");
  return static_cast<int>(prepared.size());
}

bool Cache::upsert_restaurant_pending_order(std::int64_t order_no, const std::string& order_type,
                                            const Json& payload, const std::string& status) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open() || order_no <= 0) return false;
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_pending_orders(ref, order_no, order_type, status, "
      "local_ref, payload) "
      "VALUES(?, ?, ?, ?, '', ?)");
  st.bind(1, server_order_key(order_no))
      .bind(2, order_no)
      .bind(3, _upper(order_type))
      .bind(4, status)
      .bind(5, cv::dump(payload));
  if (!st.run()) _fail("pending order write");
  return true;
}

bool Cache::add_restaurant_local_pending(const std::string& local_ref,
                                         const std::string& order_type, const Json& payload) {
  const std::string ref = cv::trim(local_ref);
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open() || ref.empty()) return false;
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_pending_orders(ref, order_no, order_type, status, "
      "local_ref, payload) "
      "VALUES(?, 0, ?, 'offline_pending', ?, ?)");
  st.bind(1, local_order_key(ref))
      .bind(2, _upper(order_type))
      .bind(3, ref)
      .bind(4, cv::dump(payload));
  if (!st.run()) _fail("pending order write");
  return true;
}

bool Cache::remove_restaurant_local_pending(const std::string& local_ref) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  auto st = _db->prepare("DELETE FROM restaurant_pending_orders WHERE local_ref = ?");
  st.bind(1, cv::trim(local_ref));
  if (!st.run()) _fail("pending order write");
  return true;
}

bool Cache::remove_restaurant_pending_order(std::int64_t order_no, const std::string& local_ref) {
  const std::string ref = cv::trim(local_ref);
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  SqliteTransaction tx(*_db);
  if (!tx.ok()) _fail("pending order write");
  if (order_no > 0) {
    auto st = _db->prepare("DELETE FROM restaurant_pending_orders WHERE order_no = ?");
    st.bind(1, order_no);
    if (!st.run()) _fail("pending order write");
  }
  if (!ref.empty()) {
    auto st = _db->prepare("DELETE FROM restaurant_pending_orders WHERE local_ref = ?");
    st.bind(1, ref);
    if (!st.run()) _fail("pending order write");
  }
  if (!tx.commit()) _fail("pending order write");
  return true;
}

std::vector<Json> Cache::restaurant_pending_orders(const std::string& order_type) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  auto st = _db->prepare(
      "SELECT order_no, status, local_ref, payload FROM restaurant_pending_orders WHERE order_type "
      "= ? "
      "ORDER BY order_no DESC, ref DESC");
  st.bind(1, _upper(order_type));
  std::vector<Json> out;
  while (st.step()) {
    Json row = cv::parse_object(st.text(3));
    const std::int64_t no = st.int64(0);
    row["order_no"] = no != 0 ? no : cv::to_int(cv::member(row, "order_no"));
    row["status"] = _text_overlay(st.text(1), row, "status", "");
    row["local_ref"] = _text_overlay(st.text(2), row, "local_ref", "");
    out.push_back(std::move(row));
  }
  if (st.failed()) return {};
  return out;
}

// ---- order snapshots

bool Cache::save_restaurant_order_snapshot(const Json& payload_in, std::int64_t order_no_arg,
                                           const std::string& local_ref_arg,
                                           const std::string& sync_status_arg,
                                           const std::string& status_arg) {
  Json payload = payload_in.is_object() ? payload_in : Json::object();
  const Json header = payload.contains("header") && payload["header"].is_object()
                          ? payload["header"]
                          : Json::object();

  std::int64_t order_no =
      order_no_arg > 0 ? order_no_arg : cv::to_int(cv::member(payload, "order_no"));
  if (order_no <= 0) order_no = cv::to_int(cv::member(header, "order_no"));
  if (order_no < 0) order_no = 0;

  std::string local_ref = cv::trim(local_ref_arg);
  if (local_ref.empty()) local_ref = cv::trim(cv::to_text(cv::member(payload, "local_ref")));
  if (local_ref.empty()) local_ref = cv::trim(cv::to_text(cv::member(payload, "client_ref")));
  if (local_ref.empty()) local_ref = cv::trim(cv::to_text(cv::member(header, "local_ref")));

  std::string order_type = cv::to_text(cv::first_of(payload, {"order_type"}));
  if (order_type.empty()) order_type = cv::to_text(cv::first_of(header, {"order_type"}));
  if (order_type.empty())
    order_type = order_type_of_mode(cv::lower(cv::to_text(cv::member(payload, "mode"))));
  order_type = _upper(order_type);

  std::int64_t table_id = cv::to_int(cv::member(payload, "table_id"));
  if (table_id == 0) table_id = cv::to_int(cv::member(header, "table_id"));

  std::string status = status_arg;
  if (status.empty()) status = cv::to_text(cv::first_of(payload, {"status"}));
  if (status.empty()) status = cv::to_text(cv::first_of(header, {"status"}));
  if (status.empty()) status = "pending";
  const std::string sync_status = sync_status_arg.empty() ? "synced" : sync_status_arg;

  std::string key;
  if (!local_ref.empty())
    key = local_order_key(local_ref);
  else if (order_no > 0)
    key = server_order_key(order_no);
  else
    return false;

  payload["order_no"] = order_no;
  if (!local_ref.empty()) {
    payload["local_ref"] = local_ref;
    payload["client_ref"] = local_ref;
  }

  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  SqliteTransaction tx(*_db);
  if (!tx.ok()) _fail("order snapshot write");
  if (order_no > 0 && !local_ref.empty()) {
    auto del = _db->prepare("DELETE FROM restaurant_order_cache WHERE order_no = ? AND ref <> ?");
    del.bind(1, order_no).bind(2, key);
    if (!del.run()) _fail("order snapshot write");
  }
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_order_cache(ref, order_no, local_ref, order_type, "
      "table_id, status, "
      "sync_status, payload, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st.bind(1, key)
      .bind(2, order_no)
      .bind(3, local_ref)
      .bind(4, order_type)
      .bind(5, table_id)
      .bind(6, status)
      .bind(7, sync_status)
      .bind(8, cv::dump(payload))
      .bind(9, _now());
  if (!st.run() || !tx.commit()) _fail("order snapshot write");
  return true;
}

std::optional<Json> Cache::restaurant_order_by_no(std::int64_t order_no) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open() || order_no <= 0) return std::nullopt;
  auto st = _db->prepare(
      "SELECT order_no, local_ref, sync_status, status, payload FROM restaurant_order_cache WHERE "
      "order_no = ? "
      "ORDER BY updated_at DESC, rowid DESC LIMIT 1");
  st.bind(1, order_no);
  if (!st.step()) return std::nullopt;
  Json row = cv::parse_object(st.text(4));
  row["order_no"] = st.int64(0);
  row["local_ref"] = _text_overlay(st.text(1), row, "local_ref", "");
  row["sync_status"] = st.text(2).empty() ? "synced" : st.text(2);
  row["status"] = _text_overlay(st.text(3), row, "status", "pending");
  return row;
}

std::optional<Json> Cache::restaurant_order_by_local_ref(const std::string& local_ref) const {
  const std::string ref = cv::trim(local_ref);
  if (ref.empty()) return std::nullopt;
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return std::nullopt;
  auto st = _db->prepare(
      "SELECT order_no, sync_status, status, payload FROM restaurant_order_cache WHERE local_ref = "
      "? "
      "ORDER BY updated_at DESC, rowid DESC LIMIT 1");
  st.bind(1, ref);
  if (!st.step()) return std::nullopt;
  Json row = cv::parse_object(st.text(3));
  row["local_ref"] = ref;
  row["client_ref"] = ref;
  const std::int64_t no = st.int64(0);
  row["order_no"] = no != 0 ? no : cv::to_int(cv::member(row, "order_no"));
  row["sync_status"] = st.text(1).empty() ? "pending" : st.text(1);
  row["status"] = _text_overlay(st.text(2), row, "status", "pending");
  return row;
}

std::vector<Json> Cache::restaurant_order_snapshots(bool only_unsynced) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  auto st = _db->prepare(std::string("SELECT ref, order_no, local_ref, order_type, table_id, "
                                     "status, sync_status, payload, updated_at "
                                     "FROM restaurant_order_cache") +
                         (only_unsynced ? " WHERE sync_status IS NOT 'synced'" : "") +
                         " ORDER BY updated_at DESC, rowid DESC");
  std::vector<Json> out;
  while (st.step()) {
    out.push_back(Json{{"ref", st.text(0)},
                       {"order_no", st.int64(1)},
                       {"local_ref", st.text(2)},
                       {"order_type", st.text(3)},
                       {"table_id", st.int64(4)},
                       {"status", st.text(5)},
                       {"sync_status", st.text(6)},
                       {"payload", cv::parse_object(st.text(7))},
                       {"updated_at", st.real(8)}});
  }
  if (st.failed()) return {};
  return out;
}

std::int64_t Cache::restaurant_sync_count() const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return 0;
  return _db
      ->scalar_int("SELECT count(*) FROM restaurant_order_cache WHERE sync_status IS NOT 'synced'")
      .value_or(0);
}

bool Cache::mark_restaurant_order_synced(const std::string& local_ref, std::int64_t order_no,
                                         const std::optional<Json>& payload) {
  if (payload)
    return save_restaurant_order_snapshot(*payload, order_no, local_ref, "synced", "pending");
  const std::string ref = cv::trim(local_ref);
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  SqliteStmt st;
  if (!ref.empty()) {
    st = _db->prepare(
        "UPDATE restaurant_order_cache SET order_no = ?, sync_status = 'synced', updated_at = ? "
        "WHERE local_ref = ?");
    st.bind(1, order_no).bind(2, _now()).bind(3, ref);
  } else if (order_no > 0) {
    st = _db->prepare(
        "UPDATE restaurant_order_cache SET sync_status = 'synced', updated_at = ? WHERE order_no = "
        "?");
    st.bind(1, _now()).bind(2, order_no);
  } else {
    return false;
  }
  if (!st.run()) _fail("order snapshot write");
  return true;
}

// ---- offline actions

bool Cache::queue_restaurant_action(const std::string& action_id, const std::string& action,
                                    const std::string& mode, const Json& payload) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  const double now = _now();
  auto st = _db->prepare(
      "INSERT OR REPLACE INTO restaurant_offline_actions(local_id, action, mode, status, payload, "
      "error, created_at, "
      "updated_at) VALUES(?, ?, ?, 'pending', ?, '', ?, ?)");
  st.bind(1, action_id)
      .bind(2, action)
      .bind(3, mode)
      .bind(4, cv::dump(payload))
      .bind(5, now)
      .bind(6, now);
  if (!st.run()) _fail("offline action write");
  return true;
}

std::vector<Json> Cache::restaurant_offline_actions(const std::string& status) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  auto st = _db->prepare(
      "SELECT local_id, action, mode, status, payload, error FROM restaurant_offline_actions WHERE "
      "status = ? "
      "ORDER BY created_at, local_id");
  st.bind(1, status);
  std::vector<Json> out;
  while (st.step()) {
    out.push_back(Json{{"local_id", st.text(0)},
                       {"action", st.text(1)},
                       {"mode", st.text(2)},
                       {"status", st.text(3)},
                       {"payload", cv::parse_object(st.text(4))},
                       {"error", st.text(5)}});
  }
  if (st.failed()) return {};
  return out;
}

std::int64_t Cache::restaurant_unsynced_action_count(const std::string& local_ref) const {
  const std::string ref = cv::trim(local_ref);
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return 0;
  const char* const UNSYNCED =
      " FROM restaurant_offline_actions WHERE status IN ('pending', 'sending', 'unknown')";
  if (ref.empty()) return _db->scalar_int(std::string("SELECT count(*)") + UNSYNCED).value_or(0);
  auto st = _db->prepare(std::string("SELECT payload") + UNSYNCED);
  std::int64_t n = 0;
  while (st.step()) {
    const Json p = cv::parse_object(st.text(0));
    std::string r = cv::trim(cv::to_text(cv::member(p, "local_ref")));
    if (r.empty()) r = cv::trim(cv::to_text(cv::member(p, "client_ref")));
    if (r == ref) ++n;
  }
  return st.failed() ? 0 : n;
}

bool Cache::mark_restaurant_action(const std::string& action_id, const std::string& status,
                                   const std::string& error) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  auto st = _db->prepare(
      "UPDATE restaurant_offline_actions SET status = ?, error = ?, updated_at = ? WHERE local_id "
      "= ?");
  st.bind(1, status).bind(2, error).bind(3, _now()).bind(4, action_id);
  if (!st.run()) _fail("offline action write");
  return _db->changes() > 0;
}

// ---- print jobs

std::int64_t Cache::add_restaurant_print_job(const std::string& source_ref, std::int64_t order_no,
                                             const std::string& job_type, const Json& payload,
                                             std::int64_t category_id,
                                             const std::string& category_name) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return 0;
  auto st = _db->prepare(
      "INSERT INTO restaurant_print_jobs(source_ref, order_no, job_type, category_id, "
      "category_name, status, payload, "
      "error, created_at) VALUES(?, ?, ?, ?, ?, 'pending', ?, '', ?)");
  st.bind(1, source_ref)
      .bind(2, order_no)
      .bind(3, job_type)
      .bind(4, category_id)
      .bind(5, category_name)
      .bind(6, cv::dump(payload))
      .bind(7, _now());
  if (!st.run()) _fail("print log write");
  return _db->last_insert_rowid();
}

bool Cache::mark_restaurant_print_job(std::int64_t job_id, const std::string& status,
                                      const std::string& error) {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return false;
  auto st = _db->prepare("UPDATE restaurant_print_jobs SET status = ?, error = ? WHERE id = ?");
  st.bind(1, status).bind(2, error).bind(3, job_id);
  if (!st.run()) _fail("print log write");
  return _db->changes() > 0;
}

std::vector<Json> Cache::restaurant_print_jobs(const std::string& status,
                                               const std::string& job_type) const {
  std::lock_guard<std::recursive_mutex> g(_lock);
  if (!is_open()) return {};
  auto st = _db->prepare(
      "SELECT id, source_ref, order_no, job_type, category_id, category_name, status, payload, "
      "error, created_at "
      "FROM restaurant_print_jobs WHERE status = ? AND (? = '' OR job_type = ?) ORDER BY id");
  st.bind(1, status).bind(2, job_type).bind(3, job_type);
  std::vector<Json> out;
  while (st.step()) {
    out.push_back(Json{{"id", st.int64(0)},
                       {"source_ref", st.text(1)},
                       {"order_no", st.int64(2)},
                       {"job_type", st.text(3)},
                       {"category_id", st.int64(4)},
                       {"category_name", st.text(5)},
                       {"status", st.text(6)},
                       {"payload", cv::parse_object(st.text(7))},
                       {"error", st.text(8)},
                       {"created_at", st.real(9)}});
  }
  if (st.failed()) return {};
  return out;
}

}  // namespace kova
