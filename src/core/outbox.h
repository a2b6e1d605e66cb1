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

// One queued sale as the outbox keeps it.
struct OutboxRow {
  std::int64_t id = 0;
  std::string client_txn_id;
  std::string offline_no;  // the slip number handed over
  std::string terminal;
  std::string tx;
  std::string saletype;
  std::string customer_name;
  std::int64_t item_count = 0;
  double total_amount = 0;
  Json payload = Json::object();  // an empty map when the stored text is damaged
  std::string status;             // Outbox::PENDING, SENT, UNKNOWN or FAILED
  std::int64_t attempts = 0;
  std::string last_error;
  std::int64_t invoice_no = 0;  // the server's number once sent, else 0
  double created_at = 0;        // Unix seconds
  double updated_at = 0;
};
// Every column equal.
bool operator==(const OutboxRow& a, const OutboxRow& b);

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

  std::vector<OutboxRow> pending(int limit = 200) const;
  std::vector<OutboxRow> by_status(const std::string& status, int limit = 200) const;
  std::vector<OutboxRow> recent(int limit = 200) const;
  std::vector<OutboxRow> unsent(int limit = 1000) const;
  std::optional<OutboxRow> get(const std::string& client_txn_id) const;
  std::optional<OutboxRow> find_slip(const std::string& slip_no) const;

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
  std::vector<OutboxRow> _rows(const std::string& where_order, const std::vector<std::string>& args,
                               int limit) const;

  std::string _path;
  mutable std::recursive_mutex _lock;
  std::unique_ptr<SqliteDb> _db;
};

}  // namespace kova
