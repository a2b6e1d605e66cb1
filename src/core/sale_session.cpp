/*
 * Holds the decisions and conversions for a sale that is being saved. The session turns itself
 * into a JSON record and back, so that an unfinished sale survives a restart, and words its state
 * for the cashier. After a failed server save, after_failure weighs the kind of error against the
 * attempts so far and can_queue, so the attempt must already be counted when it is called. The
 * record leaves out invoice_no, replayed and slip_no, which only a finished sale needs.
 */
#include "core/sale_session.h"

#include <QByteArray>
#include <QCryptographicHash>

#include "api/errors.h"
#include "core/offline_controller.h"
#include "rules/num.h"
#include "rules/number_format.h"

namespace kova {
namespace {

// Attempts a slow server gets before the sale goes to the outbox.
constexpr int SERVER_ATTEMPTS = 2;

// These names are written into stored records, so renaming one makes records that hold the old
// name load as held.
const char* stage_name(SaleStage stage) {
  switch (stage) {
    case SaleStage::SENDING: return "sending";
    case SaleStage::QUEUEING: return "queueing";
    case SaleStage::WAITING_SERVER: return "waiting_server";
    case SaleStage::ASKING: return "asking";
    case SaleStage::HELD: return "held";
    case SaleStage::SAVED: return "saved";
    case SaleStage::QUEUED: return "queued";
  }
  return "held";
}

// Searches by stage_name, so both directions share one set of names. A new stage must be added to
// this list too, or it reads back as HELD.
SaleStage stage_from(const std::string& name) {
  for (SaleStage s : {SaleStage::SENDING, SaleStage::QUEUEING, SaleStage::WAITING_SERVER,
                      SaleStage::ASKING, SaleStage::HELD, SaleStage::SAVED, SaleStage::QUEUED})
    if (name == stage_name(s)) return s;
  return SaleStage::HELD;
}

// A missing, null or non-text member gives an empty string. The record itself must be an object,
// which from_json checks first.
std::string text_of(const Json& record, const char* key) {
  const Json value = record.value(key, Json());
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

std::string SaleSession::describe() const {
  std::string out = "Sale " + std::to_string(id);
  if (!started_at.empty()) out += " at " + started_at;
  out += " \xC2\xB7 " + std::to_string(lines) + " line(s) \xC2\xB7 total " +
         format_grouped(grand_total, 0);
  return out;
}

std::string SaleSession::stage_text() const {
  switch (stage) {
    case SaleStage::SENDING:
      // Above 1 means an earlier attempt has already gone out for this sale.
      return attempts > 1 ? "Saving (trying again)\xE2\x80\xA6" : "Saving\xE2\x80\xA6";
    case SaleStage::QUEUEING: return "Saving to the offline queue\xE2\x80\xA6";
    case SaleStage::WAITING_SERVER: return "Waiting for the server";
    case SaleStage::ASKING: return "Waiting for your answer";
    case SaleStage::HELD:
      return message.empty() ? std::string("Not saved") : "Not saved: " + message;
    case SaleStage::SAVED:
      return (replayed ? "Already on the server as invoice " : "Saved as invoice ") +
             std::to_string(invoice_no);
    case SaleStage::QUEUED: return "Queued offline as " + slip_no;
  }
  return {};
}

bool SaleSession::can_queue() const {
  if (editing) return false;
  if (!OfflineController::can_do_offline("create", saletype)) return false;
  // Only a return that names its invoice is refused here: with ref_sale_invoice 0 a cash_return
  // passes, with 512 it does not.
  const bool is_return = saletype == "cash_return" || saletype == "credit_return";
  return !(is_return && ref_sale_invoice != 0);
}

Json SaleSession::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["started_at"] = started_at;
  out["payload"] = payload;
  out["stored_payload"] = stored_payload;
  out["tx"] = tx;
  out["saletype"] = saletype;
  out["editing"] = editing ? Json(*editing) : Json();
  out["ref_sale_invoice"] = ref_sale_invoice;
  out["temp_invoice_id"] = temp_invoice_id;
  out["queued_txn"] = queued_txn;
  out["queued_slip"] = queued_slip;
  out["client_txn_id"] = client_txn_id;
  out["fingerprint"] = fingerprint;
  out["confirm_duplicate"] = confirm_duplicate;
  out["auto_print"] = auto_print;
  out["attempts"] = attempts;
  out["outcome_unknown"] = outcome_unknown;
  out["stage"] = stage_name(stage);
  out["message"] = message;
  out["lines"] = lines;
  out["grand_total"] = grand_total;
  out["received"] = received;
  return out;
}

std::optional<SaleSession> SaleSession::from_json(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  SaleSession s;
  s.client_txn_id = text_of(record, "client_txn_id");
  s.payload = record.value("payload", Json());
  // Without the id a repeat could not be recognised, and without the payload there is nothing to
  // send, so such a record is dropped whole.
  if (s.client_txn_id.empty() || !s.payload.is_object()) return std::nullopt;
  s.id = _int(record.value("id", Json(0)));
  s.started_at = text_of(record, "started_at");
  s.stored_payload = record.value("stored_payload", Json());
  // Falls back to the server payload, so the outbox and a take-back still have an object to work
  // from.
  if (!s.stored_payload.is_object()) s.stored_payload = s.payload;
  s.tx = text_of(record, "tx");
  if (s.tx.empty()) s.tx = "sale";
  s.saletype = text_of(record, "saletype");
  if (s.saletype.empty()) s.saletype = "cash";
  const long long editing = _int(record.value("editing", Json()));
  // Zero stands for a new sale and leaves the optional empty.
  if (editing) s.editing = editing;
  s.ref_sale_invoice = _int(record.value("ref_sale_invoice", Json(0)));
  s.temp_invoice_id = _int(record.value("temp_invoice_id", Json(0)));
  s.queued_txn = text_of(record, "queued_txn");
  s.queued_slip = text_of(record, "queued_slip");
  s.fingerprint = text_of(record, "fingerprint");
  s.confirm_duplicate = truthy(record.value("confirm_duplicate", Json(false)));
  // A missing auto_print counts as true, unlike the other flags, matching the default in the
  // struct.
  s.auto_print = truthy(record.value("auto_print", Json(true)));
  s.attempts = static_cast<int>(_int(record.value("attempts", Json(0))));
  s.outcome_unknown = truthy(record.value("outcome_unknown", Json(false)));
  s.stage = stage_from(text_of(record, "stage"));
  s.message = text_of(record, "message");
  s.lines = static_cast<int>(_int(record.value("lines", Json(0))));
  s.grand_total = _num(record.value("grand_total", Json(0)));
  s.received = _num(record.value("received", Json(0)));
  return s;
}

// Hashes the dumped text, so a number's form counts as well: 5 and 5.0 give different digests. The
// result is 64 hex digits.
std::string payload_fingerprint(const Json& payload) {
  const std::string text = payload.dump();
  const QByteArray digest = QCryptographicHash::hash(
      QByteArray(text.data(), static_cast<int>(text.size())), QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

// Rethrows the error to sort it by type, so it must not be null. The narrower types are caught
// ahead of ApiError; one derived from it would otherwise never reach its own branch.
AfterFailure after_failure(const SaleSession& session, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthRequiredError&) {
    return AfterFailure::HOLD;
  } catch (const OfflineError&) {
    // The server cannot be reached now: the outbox takes the sale under the same id.
    return session.can_queue() ? AfterFailure::QUEUE : AfterFailure::WAIT_FOR_SERVER;
  } catch (const ApiError& e) {
    // Tested before availability, so that the cashier gets the question instead of a silent
    // resend.
    if (e.code() == "possible_duplicate") return AfterFailure::ASK_DUPLICATE;
    if (server_unavailable(e)) {
      // With a limit of 2, a session with attempts at 1 is sent again; at 2 it goes to the outbox
      // or waits.
      if (session.attempts < SERVER_ATTEMPTS) return AfterFailure::RETRY;
      return session.can_queue() ? AfterFailure::QUEUE : AfterFailure::WAIT_FOR_SERVER;
    }
    return AfterFailure::HOLD;
  } catch (...) {
    // An error of an unknown kind is not retried; the sale goes back to the cashier.
    return AfterFailure::HOLD;
  }
}

bool must_ask_before_resend(bool outcome_unknown, const std::string& first_fingerprint,
                            const Json& payload_now) {
  // With no unanswered attempt, or no fingerprint to compare with, there is no earlier payload to
  // ask about.
  if (!outcome_unknown || first_fingerprint.empty()) return false;
  return payload_fingerprint(payload_now) != first_fingerprint;
}

}  // namespace kova
