#pragma once
// The restaurant's own store: the dining tables with this till's marks, the pending-order
// lists, order snapshots, actions queued for the server and the print log. Bills that are
// not on the server yet live here, so this file is never emptied by a catalogue change: it
// has its own file per tenant (restaurant-<tenant>.db beside cache.db; WAL, synchronous =
// FULL, readable by its owner only), its own schema version and its own migrations.
//
// Thread-safe: writes go through one connection behind this store's own mutex, held only
// for one statement or one short transaction (each commit is synced to disk); reads go
// through a second connection behind a mutex of their own, so a read never waits for a
// write in progress (or its sync) on another thread. A read sees every write that has
// returned. Nothing here ever waits for the catalogue's lock.
// Failure policy: no call throws. Reads give empty results; writes return false (0 for a
// new row id) and last_error() says what failed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova {
class SqliteDb;
}

namespace kova::restaurant {

// An order as this till last knew it.
struct OrderSnapshot {
  std::int64_t order_no = 0;
  std::string local_ref;
  std::string order_type;
  std::int64_t table_id = 0;
  std::string status;       // pending, settled, settled_pending, cancelled
  std::string sync_status;  // synced, pending, unknown
  Json payload = Json::object();
};

// An order action waiting for the server (or sent, or refused).
struct QueuedAction {
  std::string id;
  std::string action;  // save_open, kot, preprint, settle, shift, cancel
  std::string mode;
  std::string status;  // pending, check, sending, sent, unknown
  std::string error;
  Json payload = Json::object();
};

// A slip sent to a printer, kept until it is known printed.
struct PrintJob {
  std::int64_t id = 0;
  std::string source_ref;
  std::int64_t order_no = 0;
  std::string job_type;  // kot, preprint, final
  std::int64_t category_id = 0;
  std::string category_name;
  std::string status;  // pending, sending, sent, failed
  std::string error;
  int attempts = 0;
  double next_try_at = 0;  // unix seconds; a kept ticket is not tried again before
  Json payload = Json::object();
};

class RestaurantStore {
 public:
  static constexpr int SCHEMA_VERSION = 2;

  // The store file of `tenant_key` in `folder`.
  static std::string file_for(const std::string& folder, const std::string& tenant_key);

  explicit RestaurantStore(std::string folder);
  ~RestaurantStore();
  RestaurantStore(const RestaurantStore&) = delete;
  RestaurantStore& operator=(const RestaurantStore&) = delete;

  // Opens (creating, migrating) the tenant's file. On its first opening, unsynced work
  // that an earlier version kept in cache.db (same folder, same tenant) moves over.
  bool open(const std::string& tenant_key);
  bool is_open() const;
  void close();
  const std::string& path() const { return _path; }
  std::string last_error() const;

  // Before cache.db is opened for a sign-in (which empties it for another tenant): the
  // unsent restaurant work an earlier version kept there moves to the store of the tenant
  // it belongs to. Does nothing once that store has taken it over.
  static void keep_work_left_in_cache(const std::string& folder);

  // Tenants (other than `tenant_key`) whose store in `folder` holds work the server has
  // not had yet; it waits there until that tenant signs in again.
  static std::vector<std::string> other_tenants_with_unsynced(const std::string& folder,
                                                              const std::string& tenant_key);

  // ---- tables
  std::vector<Json> restaurant_tables() const;
  // The floor as the catalogue knows it; this till's marks on tables (an offline order
  // sitting there) are kept.
  int replace_restaurant_tables(const std::vector<Json>& rows);
  bool update_restaurant_table_status(std::int64_t table_id, std::int64_t status,
                                      std::int64_t invoice = 0, const std::string& local_ref = "");
  // ---- pending-order lists
  int replace_restaurant_pending_orders(const std::string& order_type, const Json& rows);
  bool upsert_restaurant_pending_order(std::int64_t order_no, const std::string& order_type,
                                       const Json& payload, const std::string& status = "pending");
  bool add_restaurant_local_pending(const std::string& local_ref, const std::string& order_type,
                                    const Json& payload);
  bool remove_restaurant_local_pending(const std::string& local_ref);
  bool remove_restaurant_pending_order(std::int64_t order_no = 0,
                                       const std::string& local_ref = "");
  std::vector<Json> restaurant_pending_orders(const std::string& order_type) const;
  // ---- order snapshots (an empty `status` takes the payload's, else "pending")
  bool save_restaurant_order_snapshot(const Json& payload, std::int64_t order_no = 0,
                                      const std::string& local_ref = "",
                                      const std::string& sync_status = "synced",
                                      const std::string& status = "");
  std::optional<Json> restaurant_order_by_no(std::int64_t order_no) const;
  std::optional<Json> restaurant_order_by_local_ref(const std::string& local_ref) const;
  std::vector<OrderSnapshot> order_snapshots(bool only_unsynced = false) const;
  std::int64_t restaurant_sync_count() const;
  // ---- queued actions
  bool queue_restaurant_action(const std::string& action_id, const std::string& action,
                               const std::string& mode, const Json& payload);
  std::vector<QueuedAction> queued_actions(const std::string& status) const;
  // Actions to send, in queue order: "pending", and "check" (the answer to an earlier send
  // was lost, so the server is asked before it is sent again).
  std::vector<QueuedAction> actions_to_send() const;
  std::int64_t restaurant_unsynced_action_count(const std::string& local_ref = "") const;
  bool mark_restaurant_action(const std::string& action_id, const std::string& status,
                              const std::string& error = "");
  // ---- print jobs
  std::int64_t add_restaurant_print_job(const std::string& source_ref, std::int64_t order_no,
                                        const std::string& job_type, const Json& payload,
                                        std::int64_t category_id = 0,
                                        const std::string& category_name = "");
  bool mark_restaurant_print_job(std::int64_t job_id, const std::string& status,
                                 const std::string& error = "");
  // Kitchen tickets left mid-print when the till stopped become kept tickets that may have
  // printed (they come out again marked). Returns how many.
  int recover_interrupted_print_jobs();
  // A failed attempt: the job waits until `next_try_at` and counts the attempt.
  bool defer_print_job(std::int64_t job_id, double next_try_at, const std::string& error);
  // Jobs with exactly that status (and job type, when given), oldest first.
  std::vector<PrintJob> print_jobs(const std::string& status,
                                   const std::string& job_type = "") const;

 private:
  bool _open_locked(const std::string& tenant_key);
  bool _migrate_locked();
  bool _adopt_cache_rows_locked(const std::string& tenant_key);
  bool _usable() const;
  bool _readable() const;
  bool _failed(const std::string& what) const;
  std::vector<QueuedAction> _actions(const char* where, const std::string& status) const;

  std::string _folder;
  std::string _path;
  mutable std::mutex _lock;
  std::unique_ptr<SqliteDb> _db;
  mutable std::mutex _read_lock;
  std::unique_ptr<SqliteDb> _reader;  // query-only, opened after the file is migrated
  std::atomic<bool> _open{false};     // asked by every screen call: takes neither lock
  mutable std::string _error;
};

}  // namespace kova::restaurant
