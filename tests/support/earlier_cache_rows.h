#pragma once
// Restaurant work as an earlier version of the till left it in cache.db, before the
// restaurant had a store of its own: rows written into the catalogue file's restaurant
// tables with the statements that version used. The catalogue cache creates those tables;
// open this on its file once the cache has been opened (and closed) there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/sqlite_db.h"
#include "rules/json.h"

namespace kova::test {

class EarlierCacheRows {
 public:
  explicit EarlierCacheRows(const std::string& folder) {
    EXPECT_TRUE(_db.open(folder + "/cache.db")) << _db.last_error();
  }

  void queue_action(const std::string& id, const std::string& action, const std::string& mode,
                    const Json& payload, const std::string& status = "pending",
                    const std::string& error = "") {
    auto st = _db.prepare(
        "INSERT OR REPLACE INTO restaurant_offline_actions(local_id, action, mode, status, "
        "payload, error, created_at, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, id).bind(2, action).bind(3, mode).bind(4, status).bind(5, payload.dump());
    const double at = ++_clock;
    st.bind(6, error).bind(7, at).bind(8, at);
    EXPECT_TRUE(st.run()) << _db.last_error();
  }

  // A snapshot of an order known by its local reference ("local:<ref>").
  void snapshot(const Json& payload, const std::string& local_ref, const std::string& order_type,
                std::int64_t table_id, const std::string& status, const std::string& sync_status) {
    auto st = _db.prepare(
        "INSERT OR REPLACE INTO restaurant_order_cache(ref, order_no, local_ref, order_type, "
        "table_id, status, sync_status, payload, updated_at) VALUES(?, 0, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, "local:" + local_ref).bind(2, local_ref).bind(3, order_type).bind(4, table_id);
    st.bind(5, status).bind(6, sync_status).bind(7, payload.dump()).bind(8, ++_clock);
    EXPECT_TRUE(st.run()) << _db.last_error();
  }

  void table(std::int64_t id, const std::string& name, std::int64_t status,
             const std::string& local_ref) {
    auto st = _db.prepare(
        "INSERT OR REPLACE INTO restaurant_tables(t_id, name, status, invoice, local_ref, "
        "payload) VALUES(?, ?, ?, 0, ?, ?)");
    st.bind(1, id).bind(2, name).bind(3, status).bind(4, local_ref);
    st.bind(5, Json{{"t_id", id}, {"name", name}}.dump());
    EXPECT_TRUE(st.run()) << _db.last_error();
  }

  void print_job(const std::string& source_ref, const std::string& status, const Json& payload,
                 std::int64_t category_id = 0, const std::string& category_name = "") {
    auto st = _db.prepare(
        "INSERT INTO restaurant_print_jobs(source_ref, order_no, job_type, category_id, "
        "category_name, status, payload, error, created_at) VALUES(?, 0, 'kot', ?, ?, ?, ?, '', "
        "?)");
    st.bind(1, source_ref).bind(2, category_id).bind(3, category_name).bind(4, status);
    st.bind(5, payload.dump()).bind(6, ++_clock);
    EXPECT_TRUE(st.run()) << _db.last_error();
  }

  // Actions the server has not had: waiting, out, or refused.
  std::int64_t unsynced_actions() {
    return _db
        .scalar_int(
            "SELECT count(*) FROM restaurant_offline_actions WHERE status IN ('pending', "
            "'sending', 'unknown')")
        .value_or(-1);
  }

 private:
  SqliteDb _db;
  double _clock = 1700000000;  // rows in the order they were written
};

}  // namespace kova::test
