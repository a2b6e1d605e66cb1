#pragma once
// What the connection test says when the server answers, as a person would write it:
// "Connected — KOVA 1.2 · server time 16 Dec 2026 00:48".
#include <string>

#include "rules/json.h"

namespace kova {

// From the ping reply: the service name ("KOVA" when missing), its version when the
// server gives one, and the server's clock in its own time zone to the minute (the text
// as sent when it is not a date and time; left out when missing).
std::string connected_text(const Json& ping_reply);

}  // namespace kova
