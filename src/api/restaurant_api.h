#pragma once
// Client of the server's restaurant application. No sign-in of its own: it sends through
// the given ApiClient's session (cookies, address, time-outs, credentials, re-login).
// Its replies use a looser envelope: a reply without `ok` counts as success.
#include <string>

#include "rules/json.h"

namespace kova {

class ApiClient;

inline constexpr const char* RESTAURANT_BASE_PATH = "/restaurant/sales";

class RestaurantApi {
 public:
  explicit RestaurantApi(ApiClient& client);

  ApiClient& client() const { return _client; }
  // The full address of a restaurant path (always ending in "/").
  std::string url(const std::string& path) const;

  // A limit of 0 or below is sent as 80.
  Json search_products(const std::string& term = "", long long category_id = 0, int limit = 80);
  Json table_status(long long table_id);
  Json get_order(long long order_no);
  // The order type is upper-cased in the path.
  Json pending_orders(const std::string& order_type);
  Json save_open(const Json& payload);
  Json kot(const Json& payload);
  Json preprint(const Json& payload);
  Json settle(const Json& payload);
  Json cancel(const Json& payload);
  Json shift_table(const Json& payload);

  // One call: the reply's `data` when it is a map, else the whole reply map.
  // A Json object for `form` sends form fields instead of a JSON body.
  Json request(const std::string& method, const std::string& path,
               const Json& params = Json::object(), const Json& json_body = nullptr,
               const Json& form = nullptr, bool allow_relogin = true);

 private:
  ApiClient& _client;
};

}  // namespace kova
