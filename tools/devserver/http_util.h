#pragma once
// Envelope replies, request readers and the error a handler throws to refuse a request.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "rules/json.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kova::devserver {

// Thrown by any handler; the route wrapper turns it into {"ok": false, "code", "error"}.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, std::string code, const std::string& message, Json extra = Json::object())
      : std::runtime_error(message),
        status(status),
        code(std::move(code)),
        extra(std::move(extra)) {}
  int status;
  std::string code;
  Json extra;  // members merged into the envelope (for example "branches")
};

HttpError bad_request(const std::string& message);
HttpError not_found(const std::string& code, const std::string& message);

void send_ok(httplib::Response& res, const Json& data);
void send_error(httplib::Response& res, int status, const std::string& code,
                const std::string& message, const Json& extra = Json::object());
void send_json(httplib::Response& res, int status, const Json& body);
void send_html(httplib::Response& res, int status, const std::string& html);

// The body as a JSON object; malformed JSON or another JSON type is a 400.
Json json_body(const httplib::Request& req);
// Form fields of a url-encoded body, or the members of a JSON object body.
std::map<std::string, std::string> form_fields(const httplib::Request& req);

std::string query(const httplib::Request& req, const char* name, const std::string& def = "");
std::int64_t query_int(const httplib::Request& req, const char* name, std::int64_t def);
std::map<std::string, std::string> cookies(const httplib::Request& req);

// Strict readers of a JSON object's members: a wrong type is a 400 naming the member.
const Json& member_object(const Json& obj, const char* name);  // required
std::string member_text(const Json& obj, const char* name, const std::string& def = "");
std::int64_t member_int(const Json& obj, const char* name, std::int64_t def = 0);
bool member_bool(const Json& obj, const char* name, bool def = false);

// Lenient readers for values inside payloads: numbers, numeric text, booleans, null.
double num(const Json& v, double def = 0.0);
std::int64_t int_of(const Json& v, std::int64_t def = 0);
std::string text_of(const Json& v);

std::string html_escape(const std::string& s);
std::string money2(double v);  // 1,234.50

}  // namespace kova::devserver
