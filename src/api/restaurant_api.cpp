/*
 * Turns restaurant operations into HTTP calls through a borrowed ApiClient and turns the replies
 * into JSON maps or exceptions. The named operations only build a path and a payload; request()
 * does the rest. It assembles address, headers and body, sends them, and checks the reply in a
 * fixed order: sign-in state, JSON shape, HTTP status, then the ok flag. An expired session is
 * renewed through the client at most once per call.
 */
#include "api/restaurant_api.h"

#include <algorithm>
#include <cctype>

#include "api/api_client.h"
#include "api/errors.h"
#include "api/http_transport.h"
#include "api/url_text.h"

namespace kova {
namespace {

bool _is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string _upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

std::string _trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A string under "error" wins over one under "message"; values of other types are passed over, so
// {"error": {}, "message": "Table busy"} reports "Table busy". The whole reply travels in the
// exception, so a catcher can read its further members.
[[noreturn]] void _throw_refusal(const Json& reply, int status) {
  std::string message = "Request failed.";
  if (auto it = reply.find("error"); it != reply.end() && it->is_string() && !it->empty()) {
    message = it->get<std::string>();
  } else if (auto m = reply.find("message"); m != reply.end() && m->is_string() && !m->empty()) {
    message = m->get<std::string>();
  }
  std::string code = "error";
  if (auto it = reply.find("code"); it != reply.end() && it->is_string()) {
    code = it->get<std::string>();
  }
  throw ApiError(message, code, status, reply);
}

}  // namespace

// Only a reference is kept, so the client must outlive this object.
RestaurantApi::RestaurantApi(ApiClient& client) : _client(client) {}

// Slashes are stripped from both parts before joining, so "/api/order/7" and "api/order/7/" give
// the same address. An empty path gives the base path with a single closing slash. A query must
// not be part of the path, since the slash would land after it; request() adds it afterwards.
std::string RestaurantApi::url(const std::string& path) const {
  std::string base = _client.server_url();
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string stripped = strip_slashes(path);
  std::string out = base + RESTAURANT_BASE_PATH + "/" + stripped;
  if (!stripped.empty()) out += "/";
  return out;
}

Json RestaurantApi::request(const std::string& method_in, const std::string& path,
                            const Json& params, const Json& json_body, const Json& form,
                            bool allow_relogin) {
  const std::string method = _upper(method_in);
  HttpRequest request;
  request.method = method;
  request.url = url(path);
  const std::string query = encode_params(params);
  if (!query.empty()) request.url += "?" + query;
  request.headers = {{"Accept", "application/json"},
                     {"X-Requested-With", "XMLHttpRequest"},
                     {"Referer", _client.server_url()}};
  // Read anew on every pass, so the repeat after a re-login carries the token the client holds by
  // then.
  const std::string token = _client.csrf_token();
  if (!token.empty()) request.headers.emplace_back("X-CSRFToken", token);
  // A form object takes precedence over a JSON body, and even an empty one marks the request as
  // having a body. With both arguments null the request goes out without one.
  if (form.is_object()) {
    request.has_body = true;
    request.body = encode_params(form);
    request.content_type = "application/x-www-form-urlencoded";
  } else if (!json_body.is_null()) {
    request.has_body = true;
    request.body = json_body.dump();
    request.content_type = "application/json";
  }

  const HttpReply reply = _client.send_raw(request);
  if (reply.status == 401) {
    // The repeat passes false for allow_relogin, so a second 401 ends in AuthRequiredError instead
    // of an endless loop. The original arguments are passed on and the request is built again from
    // scratch.
    if (allow_relogin && _client.has_credentials() && _client.relogin()) {
      return this->request(method, path, params, json_body, form, false);
    }
    throw AuthRequiredError();
  }
  // Checked before parsing, because a redirect here means the session is gone and its body need
  // not be JSON.
  if (_is_redirect(reply.status)) throw AuthRequiredError("The server redirected to login.");
  // Parsing with exceptions off yields a discarded value on bad input, so an HTML error page or an
  // empty body becomes a "bad_response" ApiError with the HTTP status.
  Json body = Json::parse(reply.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    throw ApiError("Unexpected server response (HTTP " + std::to_string(reply.status) + ").",
                   "bad_response", reply.status);
  }
  if (reply.status >= 400) _throw_refusal(body, reply.status);
  // Only a boolean false is a refusal, even under HTTP 200; a missing ok or one of another type
  // passes.
  if (auto ok = body.find("ok"); ok != body.end() && ok->is_boolean() && !ok->get<bool>()) {
    _throw_refusal(body, reply.status);
  }
  if (auto data = body.find("data"); data != body.end() && data->is_object()) return *data;
  return body;
}

Json RestaurantApi::search_products(const std::string& term, long long category_id, int limit) {
  const Json form = {{"term", term}, {"cat_id", category_id}, {"limit", limit > 0 ? limit : 80}};
  return request("POST", "api/products/image-search/", Json::object(), nullptr, form);
}

Json RestaurantApi::table_status(long long table_id) {
  return request("GET", "api/tables/" + std::to_string(table_id) + "/status/");
}

Json RestaurantApi::get_order(long long order_no) {
  return request("GET", "api/order/" + std::to_string(order_no) + "/");
}

Json RestaurantApi::pending_orders(const std::string& order_type) {
  return request("GET", "api/orders/pending/" + _upper(order_type) + "/");
}

// The payload goes out unchanged, as in kot, settle and shift_table; a null payload sends the POST
// without a body.
Json RestaurantApi::save_open(const Json& payload) {
  return request("POST", "api/order/save-open/", Json::object(), payload);
}

Json RestaurantApi::kot(const Json& payload) {
  return request("POST", "api/order/kot/", Json::object(), payload);
}

Json RestaurantApi::preprint(const Json& payload) {
  // Works on a copy. Anything but a map is replaced by an empty one, since setting a member on an
  // array or text would throw. A "print" member from the caller is overwritten.
  Json body = payload.is_object() ? payload : Json::object();
  body["print"] = {{"size", "80"}};
  return request("POST", "api/order/preprint/", Json::object(), body);
}

Json RestaurantApi::settle(const Json& payload) {
  return request("POST", "api/order/settle/", Json::object(), payload);
}

Json RestaurantApi::cancel(const Json& payload) {
  Json body = payload.is_object() ? payload : Json::object();
  // A reason of blanks only is sent as empty text; a reason that is not text is left as it is.
  if (auto it = body.find("reason"); it != body.end() && it->is_string()) {
    *it = _trim(it->get<std::string>());
  }
  return request("POST", "api/order/cancel/", Json::object(), body);
}

Json RestaurantApi::shift_table(const Json& payload) {
  return request("POST", "api/order/shift-table/", Json::object(), payload);
}

}  // namespace kova
