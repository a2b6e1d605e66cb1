/*
 * Sends calls to the sales server and turns replies into JSON data or typed errors. A call goes
 * through request(), which builds the address and CSRF headers, then send_raw(), which fills in
 * the shared settings, then _unwrap(). A 401 can lead through relogin() back into login() and to
 * one repeat of the call. When the server gives no answer, login() can fall back on
 * _sign_in_offline(). Shared fields are copied or written under _lock, which is released before
 * the network or the sign-in store is used.
 */
#include "api/api_client.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "api/envelope.h"
#include "api/errors.h"
#include "api/http_transport.h"
#include "api/offline_login_store.h"
#include "api/page_text.h"
#include "api/url_text.h"
#include "rules/num.h"

namespace kova {
namespace {

bool _is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Methods that request() sends without a CSRF token. The comparison is case-sensitive, so the name
// must have gone through _upper() first: "get" would count as unsafe.
bool _is_safe(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

std::string _upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Compares header names regardless of case. The size test comes first because the three-iterator
// std::equal reads as many characters from b as a holds.
bool _same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Reads session[outer][inner] as a number, giving 0 when either level is missing or outer is not
// an object. login() takes 0 as "not given" and leaves the field out of its body.
long long _id_member(const Json& session, const char* outer, const char* inner) {
  const auto it = session.find(outer);
  if (it == session.end() || !it->is_object()) return 0;
  const auto id = it->find(inner);
  return id == it->end() ? 0 : _int(*id);
}

}  // namespace

ApiClient::ApiClient(const std::string& server_url, double connect_timeout, double request_timeout,
                     bool verify_ssl)
    : _transport(std::make_unique<HttpTransport>()),
      _server_url(normalised_address(server_url)),
      _connect_timeout(connect_timeout),
      _request_timeout(request_timeout),
      _verify_ssl(verify_ssl) {}

// Defined here, where HttpTransport is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
ApiClient::~ApiClient() = default;

void ApiClient::set_offline_login_store(std::shared_ptr<OfflineLoginStore> store) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _store = std::move(store);
}

std::string ApiClient::server_url() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _server_url;
}

void ApiClient::set_server_url(const std::string& url) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _server_url = normalised_address(url);
  _transport->clear_cookies();
  _session_info = Json::object();
}

double ApiClient::connect_timeout() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _connect_timeout;
}

double ApiClient::request_timeout() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _request_timeout;
}

bool ApiClient::verify_ssl() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _verify_ssl;
}

void ApiClient::set_timeouts(double connect_timeout, double request_timeout) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _connect_timeout = connect_timeout;
  _request_timeout = request_timeout;
}

void ApiClient::set_verify_ssl(bool verify) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _verify_ssl = verify;
}

Json ApiClient::session_info() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _session_info;
}

bool ApiClient::offline_login() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _offline_login.value_or(false);
}

std::string ApiClient::offline_cause() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  // The text of an earlier offline sign-in stays in the field after an online one, so the flag
  // decides whether it is returned.
  return _offline_login.value_or(false) ? _offline_cause : std::string();
}

bool ApiClient::has_credentials() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _has_credentials;
}

std::string ApiClient::username() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _username;
}

// Joins address, prefix and path: "invoice/save" gives the server address followed by
// "/sales/desktop-api/v1/invoice/save/". An empty path already ends in the slash after the prefix,
// so no second one is added.
std::string ApiClient::api_url(const std::string& path) const {
  const std::string stripped = strip_slashes(path);
  std::string url = server_url() + API_PREFIX + "/" + stripped;
  if (!stripped.empty()) url += "/";
  return url;
}

std::string ApiClient::csrf_token() const { return _transport->cookie("csrftoken"); }

HttpRequest ApiClient::_base_request(const std::string& method, const std::string& url) const {
  HttpRequest request;
  request.method = method;
  request.url = url;
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    request.connect_timeout = _connect_timeout;
    request.request_timeout = _request_timeout;
    request.verify_ssl = _verify_ssl;
    request.server_url = _server_url;
  }
  request.headers = {{CLIENT_HEADER, CLIENT_HEADER_VALUE},
                     {"X-Requested-With", "XMLHttpRequest"},
                     {"Accept", "application/json"}};
  return request;
}

// Lays the caller's method, address, headers and body over _base_request(). Time-outs, certificate
// setting and server address set in the argument are ignored in favour of the client's own.
HttpReply ApiClient::send_raw(HttpRequest request) {
  HttpRequest full = _base_request(_upper(request.method), request.url);
  for (const auto& header : request.headers) {
    auto it = std::find_if(full.headers.begin(), full.headers.end(),
                           [&](const auto& h) { return _same_name(h.first, header.first); });
    // A caller's header replaces the default of the same name instead of being sent twice: the
    // "text/html" of fetch_page() displaces "application/json".
    if (it != full.headers.end()) {
      it->second = header.second;
    } else {
      full.headers.push_back(header);
    }
  }
  full.has_body = request.has_body;
  full.body = std::move(request.body);
  full.content_type = std::move(request.content_type);
  full.max_reply_bytes = request.max_reply_bytes;
  try {
    HttpReply reply = _transport->send(full);
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _certificate_problem.clear();
    return reply;
  } catch (const CertificateError& e) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _certificate_problem = e.message();
    throw;
  }
}

std::string ApiClient::certificate_problem() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _certificate_problem;
}

Json ApiClient::request(const std::string& method_in, const std::string& path, const Json& params,
                        const Json& json_body, bool allow_relogin) {
  const std::string method = _upper(method_in);
  std::string url = api_url(path);
  const std::string query = encode_params(params);
  if (!query.empty()) url += "?" + query;

  HttpRequest request;
  request.method = method;
  request.url = url;
  if (!_is_safe(method)) {
    std::string token = csrf_token();
    // The token comes from a cookie, so when the jar has none a ping is sent first to obtain it.
    // The ping's status is not looked at, but a transport failure ends the call here. If there is
    // still no token, the request goes out without the two headers.
    if (token.empty()) {
      HttpRequest warm_up;
      warm_up.url = api_url("ping");
      send_raw(warm_up);
      token = csrf_token();
    }
    if (!token.empty()) {
      request.headers.emplace_back("X-CSRFToken", token);
      request.headers.emplace_back("Referer", server_url());
    }
  }
  if (!json_body.is_null()) {
    request.has_body = true;
    request.body = json_body.dump();
    request.content_type = "application/json";
  }

  const HttpReply reply = send_raw(request);
  // The repeat passes allow_relogin as false, so a second 401 cannot loop. It runs the whole
  // method again and so reads the CSRF cookie as it stands after the new sign-in, which may differ
  // from the one used before.
  if (reply.status == 401 && allow_relogin && has_credentials() && relogin()) {
    return this->request(method, path, params, json_body, false);
  }
  return _unwrap(reply);
}

Json ApiClient::_unwrap(const HttpReply& reply) const {
  return unwrap_envelope(reply.status, reply.body);
}

Json ApiClient::get(const std::string& path, const Json& params) {
  return request("GET", path, params, nullptr);
}

Json ApiClient::post(const std::string& path, const Json& json_body) {
  return request("POST", path, Json::object(), json_body.is_null() ? Json::object() : json_body);
}

Json ApiClient::ping() { return request("GET", "ping", Json::object(), nullptr, false); }

// When neither the server nor the offline store accepts the sign-in, the earlier credentials and
// session stay as they were.
Json ApiClient::login(const std::string& username, const std::string& password, long long branch_id,
                      long long sub_tenant_id, bool interactive) {
  Json body = Json::object();
  body["username"] = username;
  body["password"] = password;
  if (branch_id != 0) body["branch_id"] = branch_id;
  if (sub_tenant_id != 0) body["sub_tenant_id"] = sub_tenant_id;

  Json session;
  try {
    session = request("POST", "session/login", Json::object(), body, false);
  } catch (const ApiError& error) {
    // A wrong password or a NeedChoiceError is an answer from the server and is rethrown. Only
    // failures without a real answer, such as OfflineError or a 503 with an unreadable body, try
    // the store.
    if (interactive && server_unavailable(error)) {
      if (auto offline = _sign_in_offline(username, password)) {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        _offline_cause = error.message();
        return *offline;
      }
    }
    throw;
  }
  if (!session.is_object()) session = Json::object();
  std::shared_ptr<OfflineLoginStore> store;
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _has_credentials = true;
    _username = username;
    _password = password;
    _branch_id = branch_id;
    _sub_tenant_id = sub_tenant_id;
    _session_info = session;
    _offline_login = false;
    store = _store;
  }
  if (interactive && store) {
    try {
      store->save(username, password, session);
    } catch (...) {
      // Remembering the sign-in is a convenience; it never fails the sign-in.
    }
  }
  return session;
}

std::optional<Json> ApiClient::_sign_in_offline(const std::string& username,
                                                const std::string& password) {
  std::shared_ptr<OfflineLoginStore> store;
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    store = _store;
  }
  if (!store) return std::nullopt;
  std::optional<Json> remembered;
  try {
    remembered = store->verify(username, password);
  } catch (...) {
    return std::nullopt;
  }
  if (!remembered) return std::nullopt;
  Json session = remembered->is_object() ? *remembered : Json::object();
  session["offline_login"] = true;
  // Branch and counter come from the remembered session, not from the arguments of login(), so a
  // later relogin() asks for the remembered ones.
  const long long branch_id = _id_member(session, "branch", "branch_id");
  const long long sub_tenant_id = _id_member(session, "sub_tenant", "sub_tenant_id");
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _has_credentials = true;
  _username = username;
  _password = password;
  _branch_id = branch_id;
  _sub_tenant_id = sub_tenant_id;
  _session_info = session;
  _offline_login = true;
  return session;
}

bool ApiClient::relogin() {
  std::string username;
  std::string password;
  long long branch_id = 0;
  long long sub_tenant_id = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // Test and set happen under one lock, so when several threads meet a 401 together, one signs
    // in and the others get false.
    if (_relogin_running || !_has_credentials) return false;
    _relogin_running = true;
    username = _username;
    password = _password;
    branch_id = _branch_id;
    sub_tenant_id = _sub_tenant_id;
  }
  // Clears the flag on every way out, including an exception that is not an ApiError; otherwise
  // later calls would be refused for good. It is created after the early return, so a refused call
  // does not clear the flag of the running one.
  struct ClearFlag {
    ApiClient* client;
    ~ClearFlag() {
      std::lock_guard<std::recursive_mutex> guard(client->_lock);
      client->_relogin_running = false;
    }
  } clear{this};
  try {
    // Not interactive, so an unreachable server gives false here rather than an offline session.
    login(username, password, branch_id, sub_tenant_id, false);
    return true;
  } catch (const ApiError&) {
    return false;
  }
}

std::string ApiClient::fetch_page(const std::string& path) {
  std::string relative = path;
  while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
  HttpRequest request;
  request.url = server_url() + "/" + relative;
  request.headers = {{"Accept", "text/html"}};

  HttpReply reply = send_raw(request);
  // A redirect is read as a request to log in. After a successful relogin() the same request is
  // sent once more unchanged, because the session travels in the transport's cookies and not in
  // the request.
  if (_is_redirect(reply.status)) {
    const char* message = "The server asked for a login instead of the invoice.";
    if (!has_credentials() || !relogin()) throw AuthRequiredError(message);
    reply = send_raw(request);
    if (_is_redirect(reply.status)) throw AuthRequiredError(message);
  }
  if (reply.status >= 400) {
    throw ApiError(
        "The server returned HTTP " + std::to_string(reply.status) + " for the invoice page.",
        "print_fetch_failed", reply.status);
  }
  return page_text_as_utf8(reply.body, reply.content_type);
}

}  // namespace kova
