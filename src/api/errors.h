#pragma once
// The typed failures of every server call. Callers branch on the type and on code().
#include <exception>
#include <stdexcept>
#include <string>

#include "rules/json.h"

namespace kova {

// A failed server call: one operator-readable message, a machine code, the HTTP status
// (0 when no reply arrived) and the server's whole reply map (empty when none).
class ApiError : public std::runtime_error {
 public:
  explicit ApiError(const std::string& message, std::string code = "error", int status = 0,
                    Json payload = Json::object());

  std::string message() const { return what(); }
  const std::string& code() const { return _code; }
  int status() const { return _status; }
  const Json& payload() const { return _payload; }

 private:
  std::string _code;
  int _status;
  Json _payload;
};

// No reply arrived: the server could not be reached at all.
class OfflineError : public ApiError {
 public:
  explicit OfflineError(const std::string& message = "Server is not reachable.");
};

// The request went out but its reply was lost (the connection closed or broke before the
// reply came in): the server may or may not have acted on it. It counts as "no answer" for
// connectivity, like any OfflineError; callers whose request must not be repeated blindly
// tell it apart with request_may_have_arrived().
class ReplyLostError : public OfflineError {
 public:
  explicit ReplyLostError(const std::string& message);
};

// The server's certificate could not be verified (untrusted, expired, for another name, or
// a connection that was intercepted). Nothing was sent. It counts as unreachable, so the
// till can go on selling offline, but its message says plainly what went wrong.
class CertificateError : public OfflineError {
 public:
  // `detail` is the TLS library's own description of the failure.
  explicit CertificateError(const std::string& detail);
};

// The session is gone (redirect or 401) and a silent re-login did not help.
class AuthRequiredError : public ApiError {
 public:
  explicit AuthRequiredError(const std::string& message = "Please sign in again.",
                             Json payload = Json::object());
};

// Sign-in needs the operator to pick a branch ("need_branch") or a counter
// ("need_sub_tenant"); options() holds the choices the server offered.
class NeedChoiceError : public ApiError {
 public:
  NeedChoiceError(const std::string& message, const std::string& code, Json options,
                  Json payload = Json::object());

  const Json& options() const { return _options; }

 private:
  Json _options;
};

// Whether the error means the server did not really answer (unreachable, read time-out,
// gateway or tunnel error page), as opposed to a refusal from the server itself.
bool server_unavailable(const ApiError& error);
// The same test for any exception; anything that is not an ApiError gives false.
bool server_unavailable(const std::exception& error);
bool server_unavailable(const std::exception_ptr& error);

// Whether the call failed after the request went out, so the server may have acted on it:
// a lost reply, a read time-out or a gateway's error page. False for "never sent" and for
// a refusal from the server itself.
bool request_may_have_arrived(const std::exception& error);
bool request_may_have_arrived(const std::exception_ptr& error);

}  // namespace kova
