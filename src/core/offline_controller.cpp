/*
 * Takes sales while the server is out of reach and delivers them later. queue_invoice gives a sale
 * a transaction id and a slip number, stores it in the outbox and copies it to the journal when
 * one is set. push sends the pending rows, settle_unknown asks the server about rows whose fate is
 * unclear, and sync_all settles before it pushes, so rows put back in the queue go out in the same
 * run. Sending goes through _push_one, which names the row on the wire in _in_flight;
 * update_queued and discard check that name under the same lock. Slip numbers come from per-day
 * counters, primed from the outbox and the server before the day's first number.
 */
#include "core/offline_controller.h"

#include <QString>
#include <algorithm>
#include <vector>

#include "api/api_client.h"
#include "api/errors.h"
#include "core/cache_values.h"
#include "core/clock.h"
#include "core/invoice_document.h"
#include "core/journal_sale.h"
#include "core/outbox.h"
#include "core/till_journal.h"
#include "core/uuid.h"
#include "rules/num.h"

namespace kova {

namespace cv = cache_values;

namespace {

const char* const ELLIPSIS = "\u2026";

// Cuts by code points rather than bytes, so a multi-byte character is never split. " counter-12 "
// becomes "COUNTER-", and a code of blanks becomes "A".
std::string _normalise_terminal(const std::string& code) {
  const std::u32string chars = QString::fromStdString(code).trimmed().toUpper().toStdU32String();
  if (chars.empty()) return "A";
  return QString::fromStdU32String(chars.substr(0, TERMINAL_MAX_CHARS)).toStdString();
}

// A map that is not an object, a missing key and a value of another type all give empty text; a
// number is not converted.
std::string _text(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// `next_seq` of the server's reply: 1 when missing or empty, nullopt when not a number.
std::optional<long long> _next_seq(const Json& reply) {
  const Json v = cv::member(reply, "next_seq");
  // A reply of 1 means no number is taken yet: _prime_for subtracts one, and a candidate of 0
  // cannot raise a counter.
  if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return 1;
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The range is tested before the cast because converting a double that does not fit is
    // undefined. 7.0 gives 7, while 7.5 and NaN give nullopt.
    if (d >= -1e15 && d <= 1e15 && d == static_cast<double>(static_cast<long long>(d)))
      return static_cast<long long>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // Fifteen digits always fit, so stoll cannot throw. "0042" gives 42; "-3" is refused for its
    // sign.
    if (s.size() > 15 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return std::stoll(s);
  }
  return std::nullopt;
}

struct Summary {
  std::string customer_name;
  std::int64_t item_count = 0;
  double total_amount = 0.0;
};

// Derives the outbox's summary columns from the payload, for new and edited sales alike.
// item_count is the number of product lines, not the sum of their quantities.
Summary _summarise(const Json& payload) {
  Summary s;
  s.customer_name = _text(payload, "customer_text");
  if (s.customer_name.empty()) s.customer_name = _text(payload, "cash_customer_name");
  const Json products = cv::member(payload, "products");
  s.item_count = products.is_array() ? static_cast<std::int64_t>(products.size()) : 0;
  s.total_amount = _num(cv::member(payload, "grand_total"));
  return s;
}

// Replaces the first "{}" and does not scan the inserted value, so a slip number is shown exactly
// as stored.
std::string _fill(std::string pattern, const std::string& value) {
  const auto at = pattern.find("{}");
  if (at != std::string::npos) pattern.replace(at, 2, value);
  return pattern;
}

}  // namespace

std::string slip_date(std::optional<QDate> when) {
  const QDate d = when ? *when : Clock::current().today();
  // An invalid date gives empty text, not a made-up day.
  if (!d.isValid()) return std::string();
  // Written by hand, not through Qt's date formatting: the same digits on every thread.
  const int parts[] = {d.year() % 100, d.month(), d.day()};
  std::string text;
  for (int part : parts) {
    // The remainder of a negative year is negative; dropping the sign keeps both characters within
    // '0' to '9'.
    const int v = part < 0 ? -part : part;
    // Tens first, then units, so each part has two digits: year 2031, month 4, day 7 gives
    // "310407".
    text.push_back(static_cast<char>('0' + v / 10 % 10));
    text.push_back(static_cast<char>('0' + v % 10));
  }
  return text;
}

// The sequence number is not padded: terminal "b2" with number 14 on the day "310407" gives
// "OFF-B2-310407-14".
std::string build_slip_no(const std::string& terminal, long long seq, std::optional<QDate> when) {
  return std::string(SLIP_PREFIX) + "-" + _normalise_terminal(terminal) + "-" + slip_date(when) +
         "-" + std::to_string(seq);
}

std::string new_txn_id() { return new_uuid(); }

// The sent count is shown even when it is 0, the others only when they are not. Three sent and one
// unknown read "3 sent, 1 need checking."; a stop before the first row reads "0 sent, stopped"
// with its reason.
std::string PushResult::summary() const {
  if (queued == 0) return "Nothing waiting to send.";
  std::vector<std::string> parts{std::to_string(sent) + " sent"};
  if (unknown) parts.push_back(std::to_string(unknown) + " need checking");
  if (failed) parts.push_back(std::to_string(failed) + " rejected");
  if (stopped_offline) parts.push_back("stopped \u2014 server unreachable");
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out + ".";
}

std::string SettleResult::summary() const {
  // An error hides the counts, although rows handled before it stay settled.
  if (error) return "Could not check with the server: " + *error;
  if (checked == 0) return "Nothing to check.";
  return std::to_string(already_saved) + " already on the server, " + std::to_string(requeued) +
         " put back in the queue.";
}

OfflineController::OfflineController(ApiClient& client, Outbox& outbox, const std::string& terminal)
    : _client(client), _outbox(outbox), _terminal(_normalise_terminal(terminal)) {}

// Releasing the force does not bring the till back online by itself: _offline keeps its value
// until the next note_reachable.
void OfflineController::set_forced(bool forced) {
  _forced = forced;
  if (forced) _offline = true;
}

bool OfflineController::note_reachable(bool reachable) {
  _offline = _forced.load() || !reachable;
  return _offline;
}

// For "create" the sale type must match the list exactly, letter case included. The two queue
// actions ignore it, since they work on rows already held by the till.
bool OfflineController::can_do_offline(const std::string& action, const std::string& saletype) {
  if (action == "create") {
    return std::any_of(std::begin(OFFLINE_SALETYPES), std::end(OFFLINE_SALETYPES),
                       [&](const char* t) { return saletype == t; });
  }
  return action == "edit_queued" || action == "discard_queued";
}

// Raises the day's counter to the highest number known from the outbox or the server and returns
// the one after it. With 4 in the outbox and a server reply of 9 the counter becomes 8 and the
// result is 9; a counter already at 11 stays there and the result is 12.
long long OfflineController::_prime_for(const QDate& day) {
  const std::string yymmdd = slip_date(day);
  const std::string prefix = std::string(SLIP_PREFIX) + "-" + _terminal + "-" + yymmdd + "-";
  long long candidate = _outbox.max_seq_for(prefix);
  // The server question runs outside the sequence lock: it may take seconds.
  try {
    if (const auto next = _next_seq(_client.offline_next_seq(_terminal, yymmdd))) {
      // The server names the next free number, while the counter holds the last one taken, hence
      // the minus one.
      candidate = std::max(candidate, *next - 1);
    }
  } catch (const ApiError&) {
    // No answer or a refusal: the outbox's own history decides.
  }
  std::lock_guard<std::mutex> lock(_seq_lock);
  // A new day starts at 0 here. The entry also marks the day as primed for next_slip_no, even when
  // the server gave no answer.
  long long& counter = _seq[yymmdd];
  counter = std::max(counter, candidate);  // never below a number already issued
  _seq_day = yymmdd;
  return counter + 1;
}

long long OfflineController::prime_sequence() { return _prime_for(Clock::current().today()); }

std::string OfflineController::next_slip_no() {
  // The day is read once and used for priming, counting and printing, so a call that runs across
  // midnight cannot mix two days.
  const QDate today = Clock::current().today();
  const std::string yymmdd = slip_date(today);
  bool primed;
  {
    // The lock is released before _prime_for, which takes the same non-recursive mutex. Two
    // threads may both prime the day; that only raises the counter, and the increment below still
    // gives them different numbers.
    std::lock_guard<std::mutex> lock(_seq_lock);
    primed = _seq.count(yymmdd) > 0;
  }
  if (!primed) _prime_for(today);
  std::lock_guard<std::mutex> lock(_seq_lock);
  _seq_day = yymmdd;
  // The number is used up here, so a sale that then fails to be stored leaves a gap rather than a
  // number issued twice.
  const long long seq = ++_seq[yymmdd];
  // The number is counted under the very date text it is printed with.
  return std::string(SLIP_PREFIX) + "-" + _normalise_terminal(_terminal) + "-" + yymmdd + "-" +
         std::to_string(seq);
}

std::pair<std::string, std::string> OfflineController::queue_invoice(
    const Json& payload, const std::string& tx, const std::string& client_txn_id,
    const std::string& slip_no) {
  if (!payload.is_object())
    throw OutboxWriteError("The sale could not be queued: it holds no invoice data.");
  // An id passed in is kept, so a repeated call for a sale already queued is refused by the outbox
  // instead of making a second row.
  const std::string txn = client_txn_id.empty() ? new_txn_id() : client_txn_id;
  const std::string slip = slip_no.empty() ? next_slip_no() : slip_no;
  // The stamps go into a copy and replace any values the payload held under these keys; the
  // caller's object stays as it was.
  Json copy = payload;
  copy["offline_no"] = slip;
  copy["terminal"] = _terminal;
  copy["sold_at"] =
      Clock::current().now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toStdString();
  const Summary s = _summarise(copy);
  if (!_outbox.enqueue(txn, slip, _terminal, tx, _text(copy, "saletype"), copy, s.customer_name,
                       s.item_count, s.total_amount)) {
    // A closed queue gets its own wording, because last_error may have nothing to say about it.
    const std::string reason =
        _outbox.is_open() ? _outbox.last_error() : "the offline queue is not open";
    throw OutboxWriteError("The sale could not be stored in the offline queue: " +
                           (reason.empty() ? std::string("unknown database error") : reason));
  }
  // Comes after the outbox has accepted the sale, so a refused one never reaches the journal.
  _journal_queued(txn, tx, copy, slip);
  return {txn, slip};
}

// The pointer is neither owned nor guarded by a lock: the journal must live as long as it is set
// here.
void OfflineController::set_journal(TillJournal* journal, std::int64_t cash_account_id) {
  _journal = journal;
  _journal_cash = cash_account_id;
}

void OfflineController::_journal_queued(const std::string& client_txn_id, const std::string& tx,
                                        const Json& payload, const std::string& slip) {
  if (_journal)
    _journal->record_sale(
        journal_sale_from_payload(payload, client_txn_id, tx, _journal_cash, 0, slip));
}

// Shared by an accepted push and by the lookups in settle_unknown and sync_one, so the outbox and
// the journal learn of a stored sale together.
void OfflineController::_mark_sent(const std::string& client_txn_id, const Json& invoice_no) {
  _outbox.mark_sent(client_txn_id, invoice_no);
  if (_journal) _journal->mark_pushed(client_txn_id, _int(invoice_no));
}

bool OfflineController::update_queued(const std::string& client_txn_id, const Json& payload) {
  if (!payload.is_object()) return false;
  // Held from the check to the write. _push_one reads the payload under this lock, so an edit
  // either lands before that read and is sent, or is refused.
  std::lock_guard<std::mutex> flight(_flight_lock);
  if (_in_flight == client_txn_id) return false;
  const auto row = _outbox.get(client_txn_id);
  if (!row || row->status != Outbox::PENDING) return false;
  Json copy = payload;
  // Slip, terminal and time of sale are taken from the stored row, whatever the new payload says.
  copy["offline_no"] = row->offline_no;
  copy["terminal"] = row->terminal;
  copy["sold_at"] = _text(row->payload, "sold_at");
  const Summary s = _summarise(copy);
  if (!_outbox.update_payload(client_txn_id, copy, s.customer_name, s.item_count, s.total_amount))
    return false;
  _journal_queued(client_txn_id, row->tx, copy, row->offline_no);
  return true;
}

bool OfflineController::discard(const std::string& client_txn_id) {
  // The same lock as in _push_one: without it a row could be deleted between being read for
  // sending and being named in _in_flight.
  std::lock_guard<std::mutex> flight(_flight_lock);
  if (_in_flight == client_txn_id) return false;
  const auto row = _outbox.get(client_txn_id);
  if (!row || row->status != Outbox::PENDING) return false;
  if (!_outbox.discard(client_txn_id)) return false;
  if (_journal) _journal->mark_discarded(client_txn_id);
  return true;
}

std::optional<PushOutcome> OfflineController::_push_one(const std::string& client_txn_id) {
  Json payload;
  {
    std::lock_guard<std::mutex> flight(_flight_lock);
    const auto fresh = _outbox.get(client_txn_id);
    if (!fresh || fresh->status != Outbox::PENDING) return std::nullopt;
    // Taken from the fresh row, since an edit may have landed after the caller made its list.
    payload = fresh->payload;
    _in_flight = client_txn_id;
  }
  // Clears the claim on every way out, exceptions not caught below included. It is destroyed after
  // the outcome is recorded, so edits are let in again only once the row has its new status.
  struct Landed {
    OfflineController& c;
    ~Landed() {
      std::lock_guard<std::mutex> flight(c._flight_lock);
      c._in_flight.clear();
    }
  } landed{*this};

  try {
    const Json reply = _client.save_invoice(server_payload_of(payload), client_txn_id,
                                            /*confirm_duplicate=*/true);
    _mark_sent(client_txn_id, cv::member(reply, "invoice_no"));
    return PushOutcome::SENT;
  } catch (const OfflineError&) {
    // The row is not touched: it stays pending with the same attempts count, and a later run sends
    // it under the same id.
    return PushOutcome::OFFLINE;
  } catch (const ApiError& e) {
    // A read time-out, or a gateway's error page in place of the server's reply: the sale
    // may have been stored, so it waits for a lookup instead of being called refused.
    if (server_unavailable(e)) {
      _outbox.mark_unknown(client_txn_id, e.message());
      return PushOutcome::UNKNOWN;
    }
    // A failed row is no longer picked up by push; in this class sync_one is what puts it back in
    // the queue.
    _outbox.mark_failed(client_txn_id, e.message());
    return PushOutcome::FAILED;
  }
}

// The caller must hold _push_lock. The list is read once, so a sale queued during the run waits
// for the next one.
PushResult OfflineController::_push_locked(const Progress& progress, int limit) {
  PushResult result;
  const std::vector<OutboxRow> rows = _outbox.pending(limit);
  result.queued = static_cast<int>(rows.size());
  int index = 0;
  for (const OutboxRow& row : rows) {
    ++index;
    std::string slip = row.offline_no;
    if (slip.empty()) slip = "?";
    if (progress) progress(index, result.queued, _fill(std::string("Sending {}") + ELLIPSIS, slip));
    const auto outcome = _push_one(row.client_txn_id);
    // The row was edited away from pending or removed meanwhile. It stays in queued but in no
    // outcome: five rows with one discarded may end as queued 5, sent 4.
    if (!outcome) continue;
    switch (*outcome) {
      case PushOutcome::SENT:
        ++result.sent;
        if (progress) progress(index, result.queued, _fill("{} sent.", slip));
        break;
      // The remaining rows would meet the same dead connection, so they stay pending; the counts
      // gained so far are returned.
      case PushOutcome::OFFLINE: result.stopped_offline = true; return result;
      case PushOutcome::UNKNOWN:
        ++result.unknown;
        if (progress) progress(index, result.queued, _fill("{} needs checking.", slip));
        break;
      case PushOutcome::FAILED:
        ++result.failed;
        if (progress) progress(index, result.queued, _fill("{} rejected.", slip));
        break;
    }
  }
  return result;
}

PushResult OfflineController::push(const Progress& progress, int limit) {
  std::lock_guard<std::recursive_mutex> lock(_push_lock);
  return _push_locked(progress, limit);
}

SettleResult OfflineController::settle_unknown(const SettleProgress& progress) {
  SettleResult result;
  // One call handles at most 200 rows, newest first.
  const std::vector<OutboxRow> rows = _outbox.by_status(Outbox::UNKNOWN, 200);
  result.checked = static_cast<int>(rows.size());
  int position = 0;
  for (const OutboxRow& row : rows) {
    ++position;
    if (progress) {
      progress("Checking " + std::to_string(position) + " of " + std::to_string(result.checked) +
               ELLIPSIS);
    }
    const std::string& txn = row.client_txn_id;
    Json reply;
    try {
      reply = _client.offline_lookup(txn, "");
    } catch (const ApiError& e) {
      result.error = e.message();
      return result;
    }
    const Json found = cv::member(reply, "found");
    // Only a JSON true counts as found. Any other value puts the row back in the queue, to be sent
    // again under the same id.
    if (found.is_boolean() && found.get<bool>()) {
      _mark_sent(txn, cv::member(reply, "invoice_no"));
      ++result.already_saved;
    } else {
      _outbox.requeue(txn);
      ++result.requeued;
    }
  }
  return result;
}

// Handles one row whatever its state: an unknown one is looked up first, a failed one is requeued
// at once. A missing or already sent row returns with queued 0, which reads "Nothing waiting to
// send."
PushResult OfflineController::sync_one(const std::string& client_txn_id) {
  std::lock_guard<std::recursive_mutex> lock(_push_lock);
  PushResult result;
  auto row = _outbox.get(client_txn_id);
  if (!row || row->status == Outbox::SENT) return result;
  result.queued = 1;
  const std::string status = row->status;
  if (status == Outbox::UNKNOWN) {
    Json reply;
    try {
      reply = _client.offline_lookup(client_txn_id, "");
    } catch (const ApiError&) {
      // Any API error on the lookup ends here and leaves the row unknown, because sending without
      // an answer could repeat a stored sale.
      result.stopped_offline = true;
      return result;
    }
    const Json found = cv::member(reply, "found");
    if (found.is_boolean() && found.get<bool>()) {
      _mark_sent(client_txn_id, cv::member(reply, "invoice_no"));
      result.sent = 1;
      return result;
    }
    _outbox.requeue(client_txn_id);
  } else if (status == Outbox::FAILED) {
    _outbox.requeue(client_txn_id);
  }
  // Read again because _push_one takes pending rows only, and this shows whether the requeue took
  // effect.
  row = _outbox.get(client_txn_id);
  if (!row || row->status != Outbox::PENDING) return result;
  const auto outcome = _push_one(client_txn_id);
  if (!outcome) return result;
  switch (*outcome) {
    case PushOutcome::SENT: result.sent = 1; break;
    case PushOutcome::OFFLINE: result.stopped_offline = true; break;
    case PushOutcome::UNKNOWN: result.unknown = 1; break;
    case PushOutcome::FAILED: result.failed = 1; break;
  }
  return result;
}

PushResult OfflineController::sync_all(const Progress& progress, int limit) {
  std::lock_guard<std::recursive_mutex> lock(_push_lock);
  SettleProgress relay;
  // Index 0 of total 0 tells the listener that these messages belong to the checking phase, which
  // has no row progress.
  if (progress) relay = [&progress](const std::string& message) { progress(0, 0, message); };
  const SettleResult settled = settle_unknown(relay);
  // Nothing is pushed when the check fails, since the server has just proved unable to answer.
  if (settled.error) {
    PushResult stopped;
    stopped.queued = settled.checked;
    stopped.stopped_offline = true;
    return stopped;
  }
  PushResult result = _push_locked(progress, limit);
  // Sales found on the server count as queued and sent alike: 2 found and 5 pushed give 7 of 7.
  // Requeued rows are not added, as _push_locked already counts them among the pending.
  result.sent += settled.already_saved;
  result.queued += settled.already_saved;
  return result;
}

}  // namespace kova
