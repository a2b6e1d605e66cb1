#pragma once
// One sale from the moment the cashier accepts checkout until the server or the outbox
// holds it. The session owns everything the save needs (the payload as it was at checkout,
// its client transaction id, the fingerprint of the payload first sent under that id) and
// its outcome; answers act on their own session, never on the invoice on screen. The
// rules here are plain data and decisions; the sale screen runs the calls.
#include <exception>
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

enum class SaleStage {
  SENDING,         // a server save is on its way
  QUEUEING,        // being written to the outbox
  WAITING_SERVER,  // cannot be queued (an edit, a return against an invoice): retried online
  ASKING,          // a question for the cashier is open ("Possible duplicate")
  HELD,            // refused or declined: waits for the cashier to take it back
  SAVED,           // on the server as invoice_no
  QUEUED,          // in the outbox as slip_no
};

// What to do after an attempt to save on the server failed.
enum class AfterFailure {
  RETRY,            // the server is there but slow: send again under the same id
  QUEUE,            // write it to the outbox under the same id
  WAIT_FOR_SERVER,  // keep it and send it again once the server answers
  ASK_DUPLICATE,    // the server asks whether this really is a new sale
  HOLD,             // the server refused it: give it back to the cashier with its words
};

struct SaleSession {
  long long id = 0;         // local number of the session, for the list and the questions
  std::string started_at;   // "HH:mm" when checkout was accepted
  Json payload;             // the server payload as it was at checkout
  Json stored_payload;      // the same with the till's own keys, for the outbox and a take-back
  std::string tx = "sale";  // the number series: "sale" or "return"
  std::string saletype = "cash";
  std::optional<long long> editing;  // the saved invoice this sale changes
  long long ref_sale_invoice = 0;
  long long temp_invoice_id = 0;  // the parked invoice the sale came from
  std::string queued_txn;         // the waiting outbox row this sale replaces
  std::string queued_slip;
  std::string client_txn_id;
  std::string fingerprint;  // of `payload` as first sent under client_txn_id
  bool confirm_duplicate = false;
  bool auto_print = true;
  int attempts = 0;              // server saves sent so far
  bool outcome_unknown = false;  // an attempt may have reached the server unanswered
  bool declined = false;         // the cashier answered that it may be a duplicate

  SaleStage stage = SaleStage::SENDING;
  std::string message;  // the server's words for a held sale, or the last failure
  long long invoice_no = 0;
  bool replayed = false;
  std::string slip_no;

  int lines = 0;
  double grand_total = 0;
  double received = 0;

  bool finished() const { return stage == SaleStage::SAVED || stage == SaleStage::QUEUED; }
  // "Sale 3 at 14:03 · 2 line(s) · total 1,795" for the questions and the list.
  std::string describe() const;
  // Where the sale stands, in the cashier's words.
  std::string stage_text() const;
  // Whether the outbox may take it: not an edit of a saved invoice, a type the till sells
  // offline, and no return against a specific invoice.
  bool can_queue() const;

  Json to_json() const;
  static std::optional<SaleSession> from_json(const Json& record);
};

// A stable digest of a payload: the same lines, header and payment give the same text.
std::string payload_fingerprint(const Json& payload);

// The decision after a failed server save, from the error and the session as it stands.
// A sale that may have reached the server is only ever sent again under the same id with
// the same payload, or queued under that id, so it cannot be stored twice.
AfterFailure after_failure(const SaleSession& session, const std::exception_ptr& error);

// The id rule for a sale sent again after it came back to the screen: the same id only
// with the payload it was first sent with. Returns true when the server must first be
// asked whether it holds the earlier payload (an attempt may have reached it, and the
// lines have changed since).
bool must_ask_before_resend(bool outcome_unknown, const std::string& first_fingerprint,
                            const Json& payload_now);

}  // namespace kova
