#pragma once
// What the sign-in dialog tells the operator about a failed attempt: plain words that say
// what failed and what to do, with the network library's own text kept as a detail.
#include <QString>
#include <exception>
#include <string>

namespace kova {

struct LoginMessage {
  QString text;     // shown in the status line
  QString details;  // the technical detail (tool tip); empty when there is none
};

// The plain reason a request did not reach the server, from the transport's message
// ("nothing answered at its address", "it did not answer in time", …).
QString unreachable_reason(const std::string& transport_message);

LoginMessage describe_login_failure(const std::exception_ptr& error);

// The status line and the box text when the server could not be reached and this till
// cannot sign in offline: both facts, the cause first.
QString offline_refused_status();
QString offline_refused_text(const std::string& transport_message, const QString& problem);

}  // namespace kova
