#pragma once
// Texts and small decisions of the sale screen's save, queue and close paths, kept apart
// from the widgets so they can be checked on their own.
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "core/outbox.h"
#include "rules/json.h"

namespace kova {

// A failure in the till's own words: an unreachable server, a read time-out and a gateway
// page are said plainly (the network library's text is kept for a detail), anything the
// server said is passed on as it said it.
std::string user_message(const std::exception_ptr& error);
// The network library's own text of an unreachable server, for a detail; empty otherwise.
std::string technical_detail(const std::exception_ptr& error);
// Said when the cashier answers No to a question before a save.
inline constexpr const char* NOT_SAVED_TEXT =
    "Not saved: you answered No. The invoice is still on screen.";

// What the cashier is told when the waiting row being edited could not be replaced:
// `row` is that row as it stands now (absent when it is gone).
std::string refused_replace_text(const std::string& slip, const std::optional<OutboxRow>& row);

// The queue pill: "{} queued · {} to check · {} rejected" for the non-zero counts; empty
// when all are zero. `danger` is set when anything is unresolved or rejected.
struct QueuePill {
  std::string text;
  bool danger = false;
};
QueuePill queue_pill(const std::map<std::string, std::int64_t>& counts);

// The question asked before the window closes or the cashier signs out while sales are
// not on the server yet; empty when there are none.
std::string unsent_question(std::int64_t waiting, double waiting_amount, std::int64_t unresolved);

}  // namespace kova
