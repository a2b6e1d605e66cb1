/*
 * Works out the retry delay from the attempt count, judges from the error text whether paper may
 * have come out, and marks the reprint.
 */
#include "restaurant/kept_tickets.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace kova::restaurant {

double kept_ticket_backoff(int attempts) {
  // Attempts 0, 3 and 6 give 4, 32 and 256 s; 7 would give 512 and is held at 300.
  const int doublings = std::clamp(attempts, 0, 10);
  return std::min(4.0 * std::pow(2.0, doublings), 300.0);
}

bool kept_ticket_may_have_printed(const std::string& error) {
  if (error.empty()) return false;
  const QString e = QString::fromStdString(error).toLower();
  // The printer was never reached: nothing of the ticket can have come out.
  for (const char* never :
       {"refused", "unreachable", "no route", "not known", "name or service", "invalid", "must be"})
    if (e.contains(never)) return false;
  return true;
}

std::string mark_reprint(const std::string& ticket_text) {
  // A ticket already marked comes back unchanged, so repeated tries do not stack banners.
  if (ticket_text.rfind("*** REPRINT ***", 0) == 0) return ticket_text;
  return "*** REPRINT ***\n" + ticket_text;
}

}  // namespace kova::restaurant
