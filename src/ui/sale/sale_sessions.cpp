/*
 * Moves each checked-out sale through its stages by id. begin, resume, retry_waiting and
 * answer_duplicate lead to _send or _queue, which hand copied data to the task runner; the answers
 * come back to _on_saved, _on_failed, _on_queued or _hold. These remove the sale through _finish,
 * park it in _sessions for the cashier or the server, or start another attempt. The list is
 * persisted before a job is submitted and again once a sale is parked or removed.
 */
#include "ui/sale/sale_sessions.h"

#include <QTime>
#include <algorithm>
#include <utility>

#include "api/errors.h"
#include "core/json_members.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/repository.h"
#include "core/sale_session_store.h"
#include "core/task_runner.h"
#include "rules/num.h"
#include "ui/sale/save_texts.h"

namespace kova {

SaleSessions::SaleSessions(TaskRunner& runner, Repository& repo, OfflineController* offline,
                           std::unique_ptr<SaleSessionStore> store, QObject* parent)
    : QObject(parent), _runner(runner), _repo(repo), _offline(offline), _store(std::move(store)) {}

SaleSessions::~SaleSessions() = default;

// The pointer is good only until _sessions next grows or shrinks, so callbacks carry the id and
// look the sale up again.
SaleSession* SaleSessions::_get(long long id) {
  for (SaleSession& s : _sessions)
    if (s.id == id) return &s;
  return nullptr;
}

const SaleSession* SaleSessions::find(long long id) const {
  for (const SaleSession& s : _sessions)
    if (s.id == id) return &s;
  return nullptr;
}

int SaleSessions::in_flight() const {
  return static_cast<int>(std::count_if(_sessions.begin(), _sessions.end(), [](const auto& s) {
    return s.stage == SaleStage::SENDING || s.stage == SaleStage::QUEUEING;
  }));
}

int SaleSessions::waiting() const {
  return static_cast<int>(std::count_if(_sessions.begin(), _sessions.end(), [](const auto& s) {
    return s.stage == SaleStage::WAITING_SERVER || s.stage == SaleStage::ASKING ||
           s.stage == SaleStage::HELD;
  }));
}

long long SaleSessions::begin(SaleSession session, bool queue) {
  session.id = ++_next_id;
  if (session.started_at.empty())
    session.started_at = QTime::currentTime().toString("HH:mm").toStdString();
  // Only an empty id is filled in: a sale that arrives with a client_txn_id keeps it, and a
  // repeated save goes out under the same one.
  if (session.client_txn_id.empty()) session.client_txn_id = Repository::new_txn_id();
  if (session.fingerprint.empty()) session.fingerprint = payload_fingerprint(session.payload);
  session.stage = queue ? SaleStage::QUEUEING : SaleStage::SENDING;
  const long long id = session.id;
  _sessions.push_back(std::move(session));
  emit changed();
  // Without an offline controller _queue holds the sale at once, so held can be emitted before the
  // caller has the id.
  if (queue)
    _queue(id);
  else
    _send(id);
  return id;
}

int SaleSessions::resume() {
  if (!_store) return 0;
  std::vector<SaleSession> found = _store->load();
  // The whole list is restored before any job starts, because _send and _queue persist _sessions
  // as a whole; starting jobs inside this loop would write a list that lacks the sales still to
  // come. Fresh ids keep restored sales from clashing with those begun in this run.
  for (SaleSession& s : found) {
    s.id = ++_next_id;
    _sessions.push_back(s);
  }
  for (const SaleSession& s : found) {
    switch (s.stage) {
      case SaleStage::QUEUEING: _queue(s.id); break;
      case SaleStage::HELD: break;
      default:
        // A question that was open, or a save whose answer never came: the same payload
        // goes again under the same id, so the server stores it once.
        _get(s.id)->stage = SaleStage::SENDING;
        // A yes given in the earlier run is dropped, so the save goes out unconfirmed.
        _get(s.id)->confirm_duplicate = false;
        _send(s.id);
    }
  }
  if (!found.empty()) {
    _persist();
    emit changed();
  }
  return static_cast<int>(found.size());
}

void SaleSessions::retry_waiting() {
  std::vector<long long> ids;
  for (const SaleSession& s : _sessions)
    if (s.stage == SaleStage::WAITING_SERVER) ids.push_back(s.id);
  for (long long id : ids) {
    _get(id)->stage = SaleStage::SENDING;
    _send(id);
  }
  if (!ids.empty()) emit changed();
}

void SaleSessions::answer_duplicate(long long id, bool save_anyway) {
  SaleSession* s = _get(id);
  if (!s || s->stage != SaleStage::ASKING) return;
  if (!save_anyway) {
    s->declined = true;
    _hold(id, "you said it may be a duplicate");
    return;
  }
  s->confirm_duplicate = true;
  s->stage = SaleStage::SENDING;
  _persist();
  emit changed();
  _send(id);
}

std::optional<SaleSession> SaleSessions::take_back(long long id) {
  auto it = std::find_if(_sessions.begin(), _sessions.end(),
                         [id](const SaleSession& s) { return s.id == id; });
  if (it == _sessions.end()) return std::nullopt;
  // These two stages have no job running. A sale in SENDING or QUEUEING could otherwise be back on
  // screen and still be stored by its job.
  if (it->stage != SaleStage::HELD && it->stage != SaleStage::WAITING_SERVER) return std::nullopt;
  SaleSession out = std::move(*it);
  _sessions.erase(it);
  _persist();
  emit changed();
  return out;
}

void SaleSessions::_send(long long id) {
  SaleSession* s = _get(id);
  if (!s) return;
  // The attempt is counted and written down before the request leaves, so a run that ends midway
  // leaves the sale for resume to find.
  ++s->attempts;
  _persist();
  Repository* r = &_repo;
  // Copies, because the job must not read _sessions while other sales are added or erased.
  const Json payload = s->payload;
  const std::string txn = s->client_txn_id;
  const std::optional<long long> editing = s->editing;
  const long long ref = s->ref_sale_invoice;
  const bool confirm = s->confirm_duplicate;
  const std::string temp = s->temp_invoice_id ? std::to_string(s->temp_invoice_id) : std::string();
  _runner.submit(
      this,
      [r, payload, txn, editing, ref, temp, confirm] {
        if (editing) return r->update_invoice(*editing, payload, txn, confirm, ref);
        return r->save_invoice(payload, txn, confirm, ref, temp);
      },
      [this, id](Json reply) { _on_saved(id, reply); },
      [this, id](std::exception_ptr error) { _on_failed(id, error); });
}

void SaleSessions::_queue(long long id) {
  SaleSession* s = _get(id);
  if (!s) return;
  if (!_offline) {
    _hold(id, "the till has no offline queue");
    return;
  }
  s->stage = SaleStage::QUEUEING;
  _persist();
  OfflineController* c = _offline;
  const Json stored = s->stored_payload.is_object() ? s->stored_payload : s->payload;
  const std::string tx = s->tx;
  const std::string txn = s->client_txn_id;
  const std::string replacing = s->queued_txn;
  const std::string slip_then = s->queued_slip;
  _runner.submit(
      this,
      [c, stored, tx, txn, replacing, slip_then]() -> Json {
        // A sale that came from a waiting outbox row rewrites that row instead of adding a second
        // one. A refused update is returned as an answer, not thrown, so its text reaches _hold
        // without the prefix used for write errors.
        if (!replacing.empty()) {
          if (!c->update_queued(replacing, stored)) {
            const auto row = c->outbox().get(replacing);
            return Json{{"refused", refused_replace_text(slip_then, row)}};
          }
          const auto row = c->outbox().get(replacing);
          return Json{{"slip", row ? row->offline_no : slip_then}};
        }
        return Json{{"slip", c->queue_invoice(stored, tx, txn).second}};
      },
      [this, id](Json answer) {
        if (answer.contains("refused")) {
          _hold(id, text_member(answer, "refused"));
          return;
        }
        _on_queued(id, text_member(answer, "slip"));
      },
      [this, id](std::exception_ptr error) {
        _hold(id, "it could not be written to the local queue: " + error_message(error));
      });
}

void SaleSessions::_on_saved(long long id, const Json& reply) {
  SaleSession* s = _get(id);
  if (!s) return;
  s->invoice_no = reply.is_object() ? _int(reply.value("invoice_no", Json())) : 0;
  s->replayed = reply.is_object() && truthy(reply.value("replayed", Json(false)));
  s->stage = SaleStage::SAVED;
  s->outcome_unknown = false;
  // Copied first, because _finish erases the element s points to; slots on saved then see a list
  // without this sale.
  const SaleSession done = *s;
  _finish(id);
  emit saved(done);
  emit changed();
}

void SaleSessions::_on_failed(long long id, const std::exception_ptr& error) {
  SaleSession* s = _get(id);
  if (!s) return;
  s->message = error_message(error);
  // Set before after_failure is given the sale, and not cleared by a later failure, since this
  // attempt may still have reached the server.
  if (server_unavailable(error)) s->outcome_unknown = true;
  switch (after_failure(*s, error)) {
    case AfterFailure::RETRY:
      _send(id);
      emit changed();
      return;
    case AfterFailure::QUEUE:
      _queue(id);
      emit changed();
      return;
    case AfterFailure::WAIT_FOR_SERVER:
      s->stage = SaleStage::WAITING_SERVER;
      _persist();
      emit changed();
      return;
    case AfterFailure::ASK_DUPLICATE: {
      s->stage = SaleStage::ASKING;
      _persist();
      // Copied because a slot on changed may alter _sessions and leave s dangling.
      const SaleSession asking = *s;
      emit changed();
      emit ask_duplicate(asking);
      return;
    }
    case AfterFailure::HOLD: _hold(id, s->message); return;
  }
}

void SaleSessions::_on_queued(long long id, const std::string& slip) {
  SaleSession* s = _get(id);
  if (!s) return;
  s->slip_no = slip;
  s->stage = SaleStage::QUEUED;
  const SaleSession done = *s;
  _finish(id);
  emit queued(done);
  emit changed();
}

void SaleSessions::_hold(long long id, const std::string& message) {
  SaleSession* s = _get(id);
  if (!s) return;
  s->stage = SaleStage::HELD;
  // message may refer to s->message itself, as in the HOLD case of _on_failed; the assignment then
  // changes nothing.
  s->message = message;
  s->confirm_duplicate = false;
  _persist();
  const SaleSession copy = *s;
  emit changed();
  emit held(copy);
}

void SaleSessions::_finish(long long id) {
  _sessions.erase(std::remove_if(_sessions.begin(), _sessions.end(),
                                 [id](const SaleSession& s) { return s.id == id; }),
                  _sessions.end());
  _persist();
}

void SaleSessions::_persist() {
  // _store_ok reflects the latest write, and with no store it stays true.
  if (_store) _store_ok = _store->save(_sessions);
}

}  // namespace kova
