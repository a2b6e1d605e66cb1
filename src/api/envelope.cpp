/*
 * Turns a raw status and body into the envelope's data or a typed exception, checking in order for
 * a redirect, an unreadable body, success, and then the kind of failure.
 */
#include "api/envelope.h"

#include "api/errors.h"

namespace kova {
namespace {

bool _is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

Json unwrap_envelope(int status, const std::string& text) {
  if (_is_redirect(status)) {
    throw AuthRequiredError(
        "The server redirected instead of answering. The session has probably expired.");
  }
  // The false argument makes a parse error yield a discarded value instead of an exception from
  // the JSON library.
  Json body = Json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    if (status == 404) {
      throw ApiError("Endpoint not found. Check that the desktop API is mounted on this server.",
                     "not_found", 404);
    }
    throw ApiError("Unexpected reply from the server (HTTP " + std::to_string(status) + ").",
                   "bad_response", status);
  }
  const auto ok = body.find("ok");
  // Only a real boolean true counts: {"ok": 1} goes on to the failure branch, whatever the HTTP
  // status.
  if (ok != body.end() && ok->is_boolean() && ok->get<bool>()) {
    const auto data = body.find("data");
    if (data == body.end() || data->is_null()) return Json::object();
    return *data;
  }
  std::string code = "error";
  if (auto it = body.find("code"); it != body.end() && it->is_string())
    code = it->get<std::string>();
  std::string message = "Request failed.";
  if (auto it = body.find("error"); it != body.end() && it->is_string()) {
    message = it->get<std::string>();
  }
  // Tested before the 401, so a choice the operator can make is not reported as a lost session.
  if (code == "need_branch" || code == "need_sub_tenant") {
    const char* member = code == "need_branch" ? "branches" : "sub_tenants";
    const auto options = body.find(member);
    throw NeedChoiceError(message, code, options != body.end() ? *options : Json::array(), body);
  }
  if (status == 401) throw AuthRequiredError(message, body);
  throw ApiError(message, code, status, body);
}

}  // namespace kova
