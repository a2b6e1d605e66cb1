/*
 * Builds a search function that turns a term into product rows plus a status line. While the till
 * is online it asks the server, and when that cannot be reached it answers from the cache instead;
 * offline it goes straight to the cache. The returned function searches in the caller's thread and
 * holds only pointers, so the API, cache and controller must outlive it.
 */
#include "restaurant/product_search_source.h"

#include "api/errors.h"
#include "api/restaurant_api.h"
#include "core/cache.h"
#include "core/offline_controller.h"
#include "restaurant/restaurant_cart.h"

namespace kova::restaurant {
namespace {

std::vector<Json> reply_rows(const Json& reply) {
  std::vector<Json> out;
  if (!reply.is_object()) return out;
  for (const char* key : {"cards", "results"}) {
    if (reply.contains(key) && reply[key].is_array()) {
      for (const Json& r : reply[key]) out.push_back(r);
      break;
    }
  }
  return out;
}

std::vector<Json> usable(const std::vector<Json>& rows) {
  std::vector<Json> out;
  for (const Json& r : rows) {
    if (!r.is_object()) continue;
    Json p = normalise_product(r);
    // The name is already trimmed here, so one made of spaces counts as empty.
    if (p["id"].get<long long>() <= 0 || p["name"].get<std::string>().empty()) continue;
    out.push_back(std::move(p));
  }
  return out;
}

SearchAnswer from_cache(Cache* cache, const std::string& term, int limit) {
  if (!cache || !cache->is_open()) return {{}, "Offline cache unavailable"};
  if (term.empty()) return {{}, "Offline \xE2\x80\x94 type product name or code"};
  const std::vector<Json> rows = cache->search_products(term, "both", limit);
  return {usable(rows),
          "Offline cache \xE2\x80\x94 " + std::to_string(rows.size()) + " product(s)"};
}

}  // namespace

SearchSource product_search_source(RestaurantApi& api, Cache* cache, OfflineController* controller,
                                   int limit) {
  RestaurantApi* server = &api;
  return [server, cache, controller, limit](const std::string& term) -> SearchAnswer {
    if (controller && controller->offline()) return from_cache(cache, term, limit);
    std::vector<Json> rows;
    try {
      rows = reply_rows(server->search_products(term, 0, limit));
    } catch (const std::exception& e) {
      // Other errors go on to the caller unchanged; only a server that cannot be reached is a
      // reason to use the cache.
      if (!server_unavailable(e)) throw;
      return from_cache(cache, term, limit);
    }
    // The count is of what the server sent.
    return {usable(rows), std::to_string(rows.size()) + " product(s)"};
  };
}

}  // namespace kova::restaurant
