/*
 * Turns requests into checked values and results into JSON or HTML replies. Two families of
 * readers differ in how they treat bad input: json_body, query_int and the member_* functions
 * throw a 400 HttpError, while num, int_of and text_of fall back to a default or a textual form
 * and do not refuse the value. Success and error replies share one envelope that carries "ok" and
 * go out through send_json.
 */
#include "http_util.h"

#include <httplib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kova::devserver {

HttpError bad_request(const std::string& message) { return HttpError(400, "bad_request", message); }

HttpError not_found(const std::string& code, const std::string& message) {
  return HttpError(404, code, message);
}

void send_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // The replace handler substitutes invalid UTF-8 in strings; the default handler would throw
  // while the reply is being built.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void send_ok(httplib::Response& res, const Json& data) {
  Json body = Json::object();
  body["ok"] = true;
  body["data"] = data;
  send_json(res, 200, body);
}

void send_error(httplib::Response& res, int status, const std::string& code,
                const std::string& message, const Json& extra) {
  Json body = Json::object();
  body["ok"] = false;
  body["code"] = code;
  body["error"] = message;
  // Merged last, so a member of extra named "ok", "code" or "error" would overwrite the standard
  // one.
  for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  send_json(res, status, body);
}

void send_html(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=utf-8");
}

Json json_body(const httplib::Request& req) {
  // An empty body counts as an empty object, so callers see missing members and not a parse error.
  if (req.body.empty()) return Json::object();
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_discarded()) throw bad_request("The request body is not valid JSON.");
  if (!body.is_object()) throw bad_request("The request body must be a JSON object.");
  return body;
}

std::map<std::string, std::string> form_fields(const httplib::Request& req) {
  std::map<std::string, std::string> out;
  const std::string type = req.get_header_value("Content-Type");
  if (type.find("application/json") != std::string::npos) {
    const Json body = json_body(req);
    for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = text_of(it.value());
    return out;
  }
  // emplace keeps the first value of a repeated field.
  for (const auto& [k, v] : req.params) out.emplace(k, v);
  // Covers a url-encoded body that yielded no parameters, for example one sent under another
  // content type.
  if (out.empty() && !req.body.empty()) {
    httplib::Params parsed;
    httplib::detail::parse_query_text(req.body, parsed);
    for (const auto& [k, v] : parsed) out.emplace(k, v);
  }
  return out;
}

std::string query(const httplib::Request& req, const char* name, const std::string& def) {
  // A parameter that is present but empty gives "", not the default.
  return req.has_param(name) ? req.get_param_value(name) : def;
}

std::int64_t query_int(const httplib::Request& req, const char* name, std::int64_t def) {
  if (!req.has_param(name)) return def;
  const std::string v = req.get_param_value(name);
  if (v.empty()) return def;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  // Trailing characters are refused: "12" passes, "12x" is a 400.
  if (*end != '\0')
    throw bad_request(std::string("Parameter ") + name + " must be a whole number.");
  return n;
}

// Splits at ';' and then at the first '=', so "a=1; b=x=y" gives a → "1" and b → "x=y". Pieces
// without '=' are skipped, values are not decoded, and a repeated name keeps its last value.
std::map<std::string, std::string> cookies(const httplib::Request& req) {
  std::map<std::string, std::string> out;
  const size_t n = req.get_header_value_count("Cookie");
  for (size_t i = 0; i < n; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    size_t pos = 0;
    while (pos < header.size()) {
      size_t end = header.find(';', pos);
      if (end == std::string::npos) end = header.size();
      std::string part = header.substr(pos, end - pos);
      pos = end + 1;
      const size_t b = part.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      part = part.substr(b);
      const size_t eq = part.find('=');
      if (eq == std::string::npos) continue;
      out[part.substr(0, eq)] = part.substr(eq + 1);
    }
  }
  return out;
}

// The result refers into obj, so obj must outlive it.
const Json& member_object(const Json& obj, const char* name) {
  if (!obj.contains(name)) throw bad_request(std::string("Member ") + name + " is missing.");
  const Json& v = obj.at(name);
  if (!v.is_object()) throw bad_request(std::string("Member ") + name + " must be an object.");
  return v;
}

std::string member_text(const Json& obj, const char* name, const std::string& def) {
  if (!obj.contains(name) || obj.at(name).is_null()) return def;
  const Json& v = obj.at(name);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return text_of(v);
  throw bad_request(std::string("Member ") + name + " must be text.");
}

std::int64_t member_int(const Json& obj, const char* name, std::int64_t def) {
  if (!obj.contains(name) || obj.at(name).is_null()) return def;
  const Json& v = obj.at(name);
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // A float is accepted when it is whole: 3.0 gives 3, 3.5 is refused. The 9e15 limit stays
    // below 2^53, up to which a double holds every integer exactly.
    if (std::floor(d) == d && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
  }
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (s.empty()) return def;
    char* end = nullptr;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    if (*end == '\0') return n;
  }
  throw bad_request(std::string("Member ") + name + " must be a whole number.");
}

bool member_bool(const Json& obj, const char* name, bool def) {
  if (!obj.contains(name) || obj.at(name).is_null()) return def;
  const Json& v = obj.at(name);
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0" || s.empty()) return false;
  }
  throw bad_request(std::string("Member ") + name + " must be true or false.");
}

double num(const Json& v, double def) {
  if (v.is_null()) return def;
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return def;
  std::string s;
  // Commas are dropped as thousands separators, so "1,234.50" reads as 1234.5 and "1,5" as 15.
  for (char c : v.get<std::string>()) {
    if (c != ',') s += c;
  }
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return def;
  s = s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // The whole text must be a number. The finite check also rejects "inf", "nan" and values too
  // large for a double, all of which strtod accepts.
  if (end == s.c_str() || *end != '\0' || !std::isfinite(d)) return def;
  return d;
}

// Fractions are cut towards zero, so "12.7" gives 12, where member_int would throw.
std::int64_t int_of(const Json& v, std::int64_t def) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  const double d = num(v, static_cast<double>(def));
  if (!std::isfinite(d) || std::fabs(d) > 9e15) return def;
  return static_cast<std::int64_t>(d);
}

std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Whole floats lose their decimals: 5.0 becomes "5", which keeps codes and phone numbers sent
    // as numbers readable. Other values use their JSON form.
    if (std::floor(d) == d && std::fabs(d) < 9e15) return std::to_string(static_cast<long long>(d));
  }
  return v.dump();
}

// Fits element text and double-quoted attributes; single quotes pass through unchanged. Escaping
// the same text twice would show the entities themselves.
std::string html_escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string money2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v));
  std::string digits(buf);
  const size_t dot = digits.find('.');
  std::string whole = digits.substr(0, dot);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: for "1234" that is before
    // the 2, giving "1,234".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  // The sign is dropped for amounts that round to zero, so -0.001 prints "0.00" and not "-0.00".
  return (v < 0 && std::fabs(v) >= 0.005 ? "-" : "") + grouped + digits.substr(dot);
}

}  // namespace kova::devserver
