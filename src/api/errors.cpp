/*
 * Builds the error types and sorts failures by whether the server answered and whether it may have
 * acted. The tests combine the dynamic type with the code and status, and their exception_ptr
 * forms rethrow to reach the same logic.
 */
#include "api/errors.h"

#include <utility>

namespace kova {

ApiError::ApiError(const std::string& message, std::string code, int status, Json payload)
    : std::runtime_error(message),
      _code(std::move(code)),
      _status(status),
      _payload(payload.is_object() ? std::move(payload) : Json::object()) {}

OfflineError::OfflineError(const std::string& message) : ApiError(message, "offline", 0) {}

ReplyLostError::ReplyLostError(const std::string& message) : OfflineError(message) {}

namespace {
// Cuts the prefix only at the very start: "SSL certificate problem: certificate has expired"
// becomes "certificate has expired", and other text passes unchanged.
std::string _certificate_detail(const std::string& detail) {
  static const std::string NOISE = "SSL certificate problem: ";
  return detail.rfind(NOISE, 0) == 0 ? detail.substr(NOISE.size()) : detail;
}
}  // namespace

CertificateError::CertificateError(const std::string& detail)
    : OfflineError("The server's certificate could not be verified (" +
                   _certificate_detail(detail) + "); the connection is not trusted.") {}

AuthRequiredError::AuthRequiredError(const std::string& message, Json payload)
    : ApiError(message, "not_authenticated", 401, std::move(payload)) {}

NeedChoiceError::NeedChoiceError(const std::string& message, const std::string& code, Json options,
                                 Json payload)
    : ApiError(message, code, 200, std::move(payload)),
      _options(options.is_array() ? std::move(options) : Json::array()) {}

bool server_unavailable(const ApiError& error) {
  if (dynamic_cast<const OfflineError*>(&error) != nullptr) return true;
  if (error.code() == "timeout") return true;
  // The status counts only when the body was not a JSON object: a gateway's HTML page with 502
  // gives true, while the same page with 500, or a 503 whose envelope carries the code "error",
  // gives false.
  if (error.code() == "bad_response") {
    const int status = error.status();
    return status == 502 || status == 503 || status == 504 || (status >= 520 && status <= 530);
  }
  return false;
}

bool server_unavailable(const std::exception& error) {
  const auto* api = dynamic_cast<const ApiError*>(&error);
  // Dereferencing as ApiError picks the first overload; passing `error` itself would call this
  // function again.
  return api != nullptr && server_unavailable(*api);
}

bool server_unavailable(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return server_unavailable(e);
  } catch (...) {
    return false;
  }
}

bool request_may_have_arrived(const std::exception& error) {
  // Must come first: ReplyLostError is also an OfflineError, which the next test rules out as
  // never sent.
  if (dynamic_cast<const ReplyLostError*>(&error) != nullptr) return true;
  const auto* api = dynamic_cast<const ApiError*>(&error);
  if (api == nullptr || dynamic_cast<const OfflineError*>(api) != nullptr) return false;
  return server_unavailable(*api);
}

bool request_may_have_arrived(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return request_may_have_arrived(e);
  } catch (...) {
    return false;
  }
}

}  // namespace kova
