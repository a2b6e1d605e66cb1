#pragma once
// A small HTTP client for the demo server's own tests: keeps its cookies, sends the CSRF
// token on unsafe requests, and decodes JSON replies.
#include <map>
#include <memory>
#include <string>

#include "rules/json.h"

namespace httplib {
class Client;
}

namespace kova::test {

struct Reply {
  int status = 0;  // 0: no reply arrived (connection refused, dropped, timed out)
  Json body;       // parsed JSON, or null
  std::string text;
  std::string location;
  std::string content_type;
  bool ok() const { return status == 200 && body.is_object() && body.value("ok", false); }
  const Json& data() const { return body.at("data"); }
  std::string code() const {
    return body.is_object() ? body.value("code", std::string()) : std::string();
  }
};

class DevClient {
 public:
  explicit DevClient(int port, double read_timeout_s = 10);
  ~DevClient();

  Reply get(const std::string& path);
  Reply post(const std::string& path, const Json& body);
  Reply post_raw(const std::string& path, const std::string& body,
                 const std::string& type = "application/json");
  // GET ping for the CSRF cookie, then sign in.
  Reply login(const std::string& user, int branch_id = 0, int sub_tenant_id = 0);
  void forget_csrf() { _cookies.erase("csrftoken"); }
  // Sends this X-CSRFToken instead of the cookie's value (empty: the cookie's).
  void set_csrf_header(const std::string& token) { _csrf_header = token; }
  void set_cookie(const std::string& name, const std::string& value) { _cookies[name] = value; }
  bool has_cookie(const std::string& name) const { return _cookies.count(name) > 0; }

  static std::string api(const std::string& path) { return "/sales/desktop-api/v1/" + path + "/"; }

 private:
  Reply _finish(void* result);
  std::string _cookie_header() const;

  std::unique_ptr<httplib::Client> _client;
  std::map<std::string, std::string> _cookies;
  std::string _csrf_header;
};

// A cash sale of the given product lines (product rows as the server sends them), with
// line and invoice totals added up the way the till does.
Json priced_sale(const Json& products, const Json& quantities,
                 const std::string& saletype = "cash");
std::string new_txn_id();

}  // namespace kova::test
