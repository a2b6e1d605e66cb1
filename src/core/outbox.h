#pragma once
// The till's durable queue of sales made while the server could not be reached
// (outbox.db). A sent row keeps its slip number and the server's invoice number for
// KEEP_SENT_DAYS after its last change; only purge_old_sent removes it then. Rows that are
// not sent are never deleted by the store. Thread-safe: one SQLite connection behind one
// std::recursive_mutex, every statement (and its commit) runs under it. Never throws on
// database errors: reads give empty results, writes return false.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova {

class SqliteDb;

class Outbox {
 public:
  static constexpr const char* PENDING = "pending";  // waiting to send
  static constexpr const char* SENT = "sent";        // on the server
  static constexpr const char* UNKNOWN = "unknown";  // went out, no reply: the server may have it
  static constexpr const char* FAILED = "failed";    // the server refused it
  static constexpr int KEEP_SENT_DAYS = 180;
  static constexpr int LAST_ERROR_MAX_CHARS = 500;
  static constexpr const char* FILE_NAME = "outbox.db";

  // `folder` holds outbox.db; empty means the per-user configuration folder. Nothing is
  // opened until open().
  explicit Outbox(std::string folder = {});
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  const std::string& path() const { return _path; }

  bool open();
  bool is_open() const;
  void close();
  // Message of the last database error, for the operator when open() fails.
  std::string last_error() const;

  std::optional<std::string> get_meta(const std::string& key,
                                      std::optional<std::string> fallback = std::nullopt) const;
  // null is stored as empty text, a string as itself, anything else as its JSON text.
  bool set_meta(const std::string& key, const Json& value);

  // Adds a new pending row. A client_txn_id already in the queue is refused (false, with
  // last_error() saying so) and its row is left exactly as it was.
  bool enqueue(const std::string& client_txn_id, const std::string& offline_no,
               const std::string& terminal, const std::string& tx, const std::string& saletype,
               const Json& payload, const std::string& customer_name = {},
               std::int64_t item_count = 0, double total_amount = 0.0);
  bool update_payload(const std::string& client_txn_id, const Json& payload,
                      const std::string& customer_name = {}, std::int64_t item_count = 0,
                      double total_amount = 0.0);
  bool discard(const std::string& client_txn_id);
  // `invoice_no` may be a number or digits as text; anything else is stored as 0.
  bool mark_sent(const std::string& client_txn_id, const Json& invoice_no);
  bool mark_failed(const std::string& client_txn_id, const std::string& error);
  bool mark_unknown(const std::string& client_txn_id, const std::string& error);
  bool requeue(const std::string& client_txn_id);

  // Rows are JSON objects keyed by column name, `payload` decoded (empty object when damaged).
  std::vector<Json> pending(int limit = 200) const;
  std::vector<Json> by_status(const std::string& status, int limit = 200) const;
  std::vector<Json> recent(int limit = 200) const;
  std::vector<Json> unsent(int limit = 1000) const;
  std::optional<Json> get(const std::string& client_txn_id) const;
  std::optional<Json> find_slip(const std::string& slip_no) const;

  std::map<std::string, std::int64_t> counts() const;
  std::int64_t needs_attention() const;
  double pending_total() const;
  // Highest all-digit sequence after `prefix` (such as OFF-A-250904-), 0 when none.
  std::int64_t max_seq_for(const std::string& prefix) const;
  bool purge_old_sent(int days = KEEP_SENT_DAYS);

 private:
  bool _apply_schema();
  std::string _refusal;  // why the last enqueue was refused, when it was not a database error
  bool _mark(const std::string& client_txn_id, const char* status, const std::string& error);
  std::vector<Json> _rows(const std::string& where_order, const std::vector<std::string>& args,
                          int limit) const;

  std::string _path;
  mutable std::recursive_mutex _lock;
  std::unique_ptr<SqliteDb> _db;
};

}  // namespace kova
