#pragma once
// Kitchen tickets kept after a failed print: when they are tried again, and how a ticket
// that may already have come out is marked. No widgets.
#include <string>

namespace kova::restaurant {

// Seconds before the next try after `attempts` failed ones: 4 s, doubling, at most 5 min.
double kept_ticket_backoff(int attempts);

// Whether an attempt that failed with `error` may have got the ticket (or part of it) to
// the printer: anything but a connection that was never made.
bool kept_ticket_may_have_printed(const std::string& error);

// The ticket with a "REPRINT" banner at its top.
std::string mark_reprint(const std::string& ticket_text);

}  // namespace kova::restaurant
