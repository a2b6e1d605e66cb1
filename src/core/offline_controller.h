#pragma once
// Decides whether the till sells offline, numbers offline slips, queues offline sales in
// the outbox and drains it when the server is back. Thread-safety: a push lock (held for
// the whole of push, sync_one and sync_all, network calls included) lets one sending
// operation run at a time; a separate sequence lock guards the slip counters; a short
// in-flight lock keeps an edit from landing while that row is on the wire. `offline` and
// `forced` are written on the UI thread and read anywhere.
#include <QDate>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "rules/json.h"

namespace kova {

class ApiClient;
class Outbox;
class TillJournal;

inline constexpr const char* SLIP_PREFIX = "OFF";
inline constexpr const char* OFFLINE_SALETYPES[] = {"cash", "credit", "cash_return",
                                                    "credit_return"};
inline constexpr int TERMINAL_MAX_CHARS = 8;

// yymmdd of `when`, today's local date (through the clock) when none is given.
std::string slip_date(std::optional<QDate> when = std::nullopt);
// OFF-<terminal upper-cased, "A" when empty>-<yymmdd>-<seq>.
std::string build_slip_no(const std::string& terminal, long long seq,
                          std::optional<QDate> when = std::nullopt);
// A random version 4 UUID, 36 lower-case characters.
std::string new_txn_id();

// The outbox could not store a sale: the caller must keep it on screen.
class OutboxWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PushResult {
  int queued = 0;
  int sent = 0;
  int failed = 0;
  int unknown = 0;
  bool stopped_offline = false;
  std::string summary() const;
};

struct SettleResult {
  int checked = 0;
  int already_saved = 0;
  int requeued = 0;
  std::optional<std::string> error;
  std::string summary() const;
};

enum class PushOutcome { SENT, OFFLINE, UNKNOWN, FAILED };

class OfflineController {
 public:
  // Called from the background thread: pass something that only emits a signal.
  using Progress = std::function<void(int index, int total, const std::string& message)>;
  using SettleProgress = std::function<void(const std::string& message)>;

  // `client` and `outbox` must outlive the controller.
  OfflineController(ApiClient& client, Outbox& outbox, const std::string& terminal = "A");
  OfflineController(const OfflineController&) = delete;
  OfflineController& operator=(const OfflineController&) = delete;

  ApiClient& client() const { return _client; }
  Outbox& outbox() const { return _outbox; }
  const std::string& terminal() const { return _terminal; }
  bool offline() const { return _offline.load(); }
  bool forced() const { return _forced.load(); }

  // The till's journal for the cash-up (may be null): every sale queued, edited in the queue,
  // pushed or discarded here is written to it too. Set before the first sale.
  void set_journal(TillJournal* journal, std::int64_t cash_account_id);

  void set_forced(bool forced);
  // One observation decides; while forced the till stays offline. Returns `offline`.
  bool note_reachable(bool reachable);
  static bool can_do_offline(const std::string& action, const std::string& saletype = {});

  // The next sequence number that will be issued today.
  long long prime_sequence();
  std::string next_slip_no();

  // Returns (client_txn_id, slip number); throws OutboxWriteError when the sale was not stored.
  std::pair<std::string, std::string> queue_invoice(const Json& payload, const std::string& tx,
                                                    const std::string& client_txn_id = {},
                                                    const std::string& slip_no = {});
  // False when the row is missing, no longer pending, being sent right now, or not written.
  bool update_queued(const std::string& client_txn_id, const Json& payload);
  // Deletes a waiting row; false when it is missing, no longer pending or on the wire
  // right now (a sale being sent may land on the server, so it must not vanish here).
  bool discard(const std::string& client_txn_id);

  PushResult push(const Progress& progress = {}, int limit = 200);
  PushResult sync_one(const std::string& client_txn_id);
  PushResult sync_all(const Progress& progress = {}, int limit = 1000);
  SettleResult settle_unknown(const SettleProgress& progress = {});

 private:
  PushResult _push_locked(const Progress& progress, int limit);
  // Sends one pending row (re-read at the moment of sending) and records the outcome;
  // nullopt when the row stopped being pending before it went out.
  std::optional<PushOutcome> _push_one(const std::string& client_txn_id);
  long long _prime_for(const QDate& day);
  // The outbox row is on the server as `invoice_no` (a number or digits as text).
  void _mark_sent(const std::string& client_txn_id, const Json& invoice_no);
  void _journal_queued(const std::string& client_txn_id, const std::string& tx, const Json& payload,
                       const std::string& slip);

  ApiClient& _client;
  Outbox& _outbox;
  std::string _terminal;
  TillJournal* _journal = nullptr;
  std::int64_t _journal_cash = 0;
  std::atomic<bool> _offline{false};
  std::atomic<bool> _forced{false};

  std::recursive_mutex _push_lock;

  std::mutex _seq_lock;
  std::string _seq_day;                   // the yymmdd last primed or issued for
  std::map<std::string, long long> _seq;  // highest number issued or known taken, per day

  std::mutex _flight_lock;
  std::string _in_flight;  // client_txn_id on the wire, empty when none
};

}  // namespace kova
