// The restaurant store's queue: order actions waiting for the server, and the print jobs
// (kitchen tickets kept until they are known printed).
#include <QString>

#include "core/cache_values.h"
#include "core/clock.h"
#include "core/sqlite_db.h"
#include "restaurant/restaurant_store.h"

namespace kova::restaurant {

namespace cv = cache_values;

namespace {

// Keeps the queue of order actions and the log of print jobs as rows in two SQLite tables, with
// payloads stored as JSON text. Writers take `_lock` and use `_db`; readers take `_read_lock` and
// use `_reader`, and no method here takes both. An action starts as 'pending', is listed by
// `actions_to_send` and moves on through `mark_restaurant_action`. A print job also starts as
// 'pending', then is marked, deferred or, after an interruption, recovered as 'failed'.
double _now() { return Clock::current().unix_seconds(); }

}  // namespace

// ---- queued actions

bool RestaurantStore::queue_restaurant_action(const std::string& action_id,
                                              const std::string& action, const std::string& mode,
                                              const Json& payload) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return false;
  // One clock reading serves both columns, so a newly queued action has equal created_at and
  // updated_at.
  const double now = _now();
  // When the new row collides with a unique key, SQLite's REPLACE deletes the old row and inserts
  // this one. Status returns to 'pending', the error is cleared and the fresh created_at moves the
  // action to the back of the queue.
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
  if (!st.run()) return _failed("offline action write");
  return true;
}

std::int64_t RestaurantStore::restaurant_unsynced_action_count(const std::string& local_ref) const {
  const std::string ref = cv::trim(local_ref);
  std::lock_guard<std::mutex> g(_read_lock);
  if (!_readable()) return 0;
  // 'sent' is left out; 'sending' and 'unknown' count because the server's answer has not been
  // recorded.
  const char* const UNSYNCED =
      " FROM restaurant_offline_actions WHERE status IN ('pending', 'check', 'sending', 'unknown')";
  if (ref.empty())
    return _reader->scalar_int(std::string("SELECT count(*)") + UNSYNCED).value_or(0);
  // The reference is inside the JSON payload, not in a column, so each unsynced row is parsed and
  // compared here.
  auto st = _reader->prepare(std::string("SELECT payload") + UNSYNCED);
  std::int64_t n = 0;
  while (st.step()) {
    const Json p = cv::parse_object(st.text(0));
    std::string r = cv::trim(cv::to_text(cv::member(p, "local_ref")));
    // client_ref is consulted only when local_ref is blank after trimming; a payload with a
    // different local_ref never matches through its client_ref.
    if (r.empty()) r = cv::trim(cv::to_text(cv::member(p, "client_ref")));
    if (r == ref) ++n;
  }
  // A read that breaks off midway gives 0, not the partial count.
  return st.failed() ? 0 : n;
}

bool RestaurantStore::mark_restaurant_action(const std::string& action_id,
                                             const std::string& status, const std::string& error) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return false;
  // created_at stays untouched, so a status change keeps the action's place in the queue. The
  // default empty `error` clears an earlier message.
  auto st = _db->prepare(
      "UPDATE restaurant_offline_actions SET status = ?, error = ?, updated_at = ? WHERE local_id "
      "= ?");
  st.bind(1, status).bind(2, error).bind(3, _now()).bind(4, action_id);
  if (!st.run()) return _failed("offline action write");
  // False here means no row has this id; a matched row counts even if its values stay the same.
  return _db->changes() > 0;
}

// ---- print jobs

std::int64_t RestaurantStore::add_restaurant_print_job(
    const std::string& source_ref, std::int64_t order_no, const std::string& job_type,
    const Json& payload, std::int64_t category_id, const std::string& category_name) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return 0;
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
  if (!st.run()) return _failed("print log write");
  // Still under `_lock`, so no other insert through this store can change the connection's last
  // row id first.
  return _db->last_insert_rowid();
}

bool RestaurantStore::mark_restaurant_print_job(std::int64_t job_id, const std::string& status,
                                                const std::string& error) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return false;
  // Leaves attempts and next_try_at as they were; only `defer_print_job` changes those.
  auto st = _db->prepare("UPDATE restaurant_print_jobs SET status = ?, error = ? WHERE id = ?");
  st.bind(1, status).bind(2, error).bind(3, job_id);
  if (!st.run()) return _failed("print log write");
  return _db->changes() > 0;
}

std::vector<QueuedAction> RestaurantStore::queued_actions(const std::string& status) const {
  return _actions("status = ?", status);
}

std::vector<QueuedAction> RestaurantStore::actions_to_send() const {
  return _actions("status IN ('pending', 'check')", "");
}

// Queue order: when recorded, then (same instant) in the order they were written.
std::vector<QueuedAction> RestaurantStore::_actions(const char* where,
                                                    const std::string& status) const {
  // `where` is pasted into the SQL text, so it must be a fixed string from the code, with at most
  // one placeholder, which takes `status`.
  std::lock_guard<std::mutex> g(_read_lock);
  if (!_readable()) return {};
  auto st =
      _reader->prepare(std::string("SELECT local_id, action, mode, status, payload, error FROM "
                                   "restaurant_offline_actions WHERE ") +
                       where + " ORDER BY created_at, rowid");
  // The fixed-list condition of `actions_to_send` has no placeholder, hence the empty status. An
  // empty status from `queued_actions` leaves its placeholder NULL, which matches no row.
  if (!status.empty()) st.bind(1, status);
  std::vector<QueuedAction> out;
  while (st.step()) {
    QueuedAction a;
    a.id = st.text(0);
    a.action = st.text(1);
    a.mode = st.text(2);
    a.status = st.text(3);
    a.payload = cv::parse_object(st.text(4));
    a.error = st.text(5);
    out.push_back(std::move(a));
  }
  // Rows already read are dropped on failure, so a caller never takes part of the queue for the
  // whole.
  if (st.failed()) return {};
  return out;
}

int RestaurantStore::recover_interrupted_print_jobs() {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return 0;
  // New tickets are also 'pending', so calling this while kitchen tickets are being printed would
  // fail live jobs too. Other job types are left alone.
  if (!_db->exec("UPDATE restaurant_print_jobs SET status = 'failed', error = 'Interrupted while "
                 "printing.' WHERE job_type = 'kot' AND status IN ('pending', 'sending')"))
    return _failed("print log write");
  return _db->changes();
}

bool RestaurantStore::defer_print_job(std::int64_t job_id, double next_try_at,
                                      const std::string& error) {
  std::lock_guard<std::mutex> g(_lock);
  if (!_usable()) return false;
  // The increment happens inside SQL: a job with attempts 2 becomes 3 without being read first.
  // The status becomes 'failed', so a caller finds deferred jobs by asking `print_jobs` for that
  // status.
  auto st = _db->prepare(
      "UPDATE restaurant_print_jobs SET status = 'failed', error = ?, attempts = attempts + 1, "
      "next_try_at = ? WHERE id = ?");
  st.bind(1, error).bind(2, next_try_at).bind(3, job_id);
  if (!st.run()) return _failed("print log write");
  return _db->changes() > 0;
}

std::vector<PrintJob> RestaurantStore::print_jobs(const std::string& status,
                                                  const std::string& job_type) const {
  std::lock_guard<std::mutex> g(_read_lock);
  if (!_readable()) return {};
  // `job_type` is bound twice: an empty one makes the first test true and lets every type through.
  // next_try_at is returned but not filtered on, so jobs not yet due are listed as well.
  auto st = _reader->prepare(
      "SELECT id, source_ref, order_no, job_type, category_id, category_name, status, payload, "
      "error, attempts, next_try_at FROM restaurant_print_jobs WHERE status = ? AND "
      "(? = '' OR job_type = ?) ORDER BY id");
  st.bind(1, status).bind(2, job_type).bind(3, job_type);
  std::vector<PrintJob> out;
  while (st.step()) {
    PrintJob j;
    j.id = st.int64(0);
    j.source_ref = st.text(1);
    j.order_no = st.int64(2);
    j.job_type = st.text(3);
    j.category_id = st.int64(4);
    j.category_name = st.text(5);
    j.status = st.text(6);
    j.payload = cv::parse_object(st.text(7));
    j.error = st.text(8);
    j.attempts = static_cast<int>(st.int64(9));
    j.next_try_at = st.real(10);
    out.push_back(std::move(j));
  }
  if (st.failed()) return {};
  return out;
}

}  // namespace kova::restaurant
