#include "core/sync_engine.h"

#include <cmath>
#include <exception>
#include <functional>
#include <future>

#include "api/api_client.h"
#include "core/cache.h"
#include "core/cache_values.h"
#include "core/clock.h"
#include "rules/num.h"
#include "rules/number_format.h"

namespace kova {

namespace cv = cache_values;

namespace {

std::int64_t _now_seconds() {
  return static_cast<std::int64_t>(std::floor(Clock::current().unix_seconds()));
}

// Pages through one list until the server says it is done; each page's rows go to
// `store`. The next page is already being fetched, on its own thread, while `store`
// writes the current one, so the network wait is off the writer's path. The cursor must
// move on with every page that is not the last. A pull cut short throws, saying how far it
// got; what `store` kept stays.
template <class Fetch, class Store>
std::int64_t _pull(const char* what, Fetch fetch, Store store) {
  std::int64_t cursor = 0, pulled = 0;
  Json reply = fetch(cursor);
  for (int page = 0; page < SyncEngine::MAX_PAGES; ++page) {
    const Json rows = cv::results(reply);
    const bool last = truthy(cv::member(reply, "done")) || rows.empty();
    const std::int64_t next = last ? cursor : cv::to_int(cv::member(reply, "next_cursor"));
    std::future<Json> ahead;
    if (!last && next > cursor && page + 1 < SyncEngine::MAX_PAGES)
      ahead = std::async(std::launch::async, [&fetch, next] { return fetch(next); });
    // A failing store leaves through here; the fetch in flight is waited for on the way.
    store(rows);
    pulled += static_cast<std::int64_t>(rows.size());
    if (last) return pulled;
    if (next <= cursor)
      throw SyncError(std::string("the server's ") + what + " list did not move past position " +
                      std::to_string(cursor) + " after " + format_grouped_int(pulled) + " rows");
    cursor = next;
    if (!ahead.valid()) break;
    reply = ahead.get();
  }
  throw SyncError(std::string("the server's ") + what + " list did not end after " +
                  std::to_string(SyncEngine::MAX_PAGES) + " pages (" + format_grouped_int(pulled) +
                  " rows)");
}

}  // namespace

SyncEngine::SyncEngine(ApiClient& client, Cache& cache) : _client(client), _cache(cache) {}

SyncResult SyncEngine::run(bool force) {
  SyncResult result;
  if (!_cache.is_open()) {
    result.error = "local cache unavailable";
    return result;
  }
  const std::function<void()> steps[] = {
      [&] { _sync_lists(result); },           [&] { _sync_customers(result); },
      [&] { _sync_products(result, force); }, [&] { sync_categories(); },
      [&] { sync_restaurant_tables(); },
  };
  for (const auto& step : steps) {
    try {
      step();
    } catch (const std::exception& e) {
      if (!result.error) result.error = e.what();
    } catch (...) {
      if (!result.error) result.error = "unknown error";
    }
  }
  if (result.ok()) {
    try {
      _cache.set_meta("last_sync", std::to_string(_now_seconds()));
    } catch (const std::exception& e) {
      result.error = e.what();
    }
  }
  return result;
}

void SyncEngine::_sync_lists(SyncResult& result) {
  const Json reply = _client.sync_lists();
  _cache.replace_lists(cv::member(reply, "order_bookers"), cv::member(reply, "sale_areas"));
  result.lists = true;
}

void SyncEngine::_sync_customers(SyncResult& result) {
  const std::string since = _cache.get_meta("customers_since", "");
  // The newest change time is read before paging: a customer changed while the pages come
  // in is asked for again next time instead of being skipped for good.
  const Json watermark =
      cv::member(cv::member(_client.sync_fingerprint(), "customers"), "max_updated");
  try {
    _pull(
        "customer",
        [&](std::int64_t cursor) { return _client.sync_customers(since, cursor, PAGE_SIZE); },
        [&](const Json& rows) {
          _cache.upsert_customers(rows);
          result.customers += static_cast<std::int64_t>(rows.size());
        });
  } catch (const SyncError& e) {
    // The watermark stays where it was, so the next run asks again from the same point.
    throw SyncError(std::string(e.what()) + "; " + format_grouped_int(result.customers) +
                    " customer(s) kept, the rest are asked for again next time");
  }
  if (!is_missing(watermark)) _cache.set_meta("customers_since", cv::to_text(watermark));
}

void SyncEngine::_sync_products(SyncResult& result, bool force) {
  const Json fingerprint = cv::member(_client.sync_fingerprint(), "products");
  const std::int64_t server_count = cv::to_int(cv::member(fingerprint, "count"));
  const std::string signature = std::to_string(server_count) + ":" +
                                std::to_string(cv::to_int(cv::member(fingerprint, "max_id")));
  const std::string stored = _cache.get_meta("products_signature", "");
  const std::int64_t age =
      _now_seconds() - cv::to_int(Json(_cache.get_meta("products_synced_at", "0")));
  const std::int64_t cached = _cache.counts()["products"];
  if (!force && cached > 0 && signature == stored && age < STALE_AFTER_SECONDS) {
    result.skipped_products = true;
    return;
  }
  const std::string kept = "; the previous " + format_grouped_int(cached) + " product(s) are kept";
  if (!_cache.begin_product_stage())
    throw SyncError("the local copy could not prepare a new product list" + kept);
  std::int64_t pulled = 0;
  try {
    pulled = _pull(
        "product", [&](std::int64_t cursor) { return _client.sync_products(cursor, PAGE_SIZE); },
        [&](const Json& rows) { _cache.stage_products(rows); });
  } catch (const SyncError& e) {
    _cache.discard_product_stage();
    throw SyncError(e.what() + kept);
  } catch (...) {
    _cache.discard_product_stage();
    throw;
  }
  if (pulled == 0 && server_count > 0) {
    _cache.discard_product_stage();
    throw SyncError("the server sent no products although it counts " +
                    format_grouped_int(server_count) + kept);
  }
  try {
    if (!_cache.commit_product_stage())
      throw SyncError("the new product list could not be swapped in" + kept);
  } catch (...) {
    _cache.discard_product_stage();
    throw;
  }
  result.products = pulled;
  _cache.set_meta("products_signature", signature);
  _cache.set_meta("products_synced_at", std::to_string(_now_seconds()));
}

int SyncEngine::sync_categories() {
  if (!_cache.is_open()) return 0;
  return _cache.replace_categories(cv::results(_client.sync_categories()));
}

int SyncEngine::sync_restaurant_tables() {
  if (!_cache.is_open()) return 0;
  return _cache.replace_restaurant_tables(cv::results(_client.sync_restaurant_tables()));
}

std::string SyncEngine::summary(const SyncResult& result) {
  if (result.error) return "Catalogue sync failed: " + *result.error;
  std::string parts;
  auto add = [&parts](const std::string& p) { parts += (parts.empty() ? "" : ", ") + p; };
  if (result.skipped_products)
    add("catalogue already current");
  else if (result.products > 0)
    add(format_grouped_int(result.products) + " product(s)");
  if (result.customers > 0) add(format_grouped_int(result.customers) + " customer(s)");
  if (parts.empty()) return "Catalogue already up to date.";
  return "Synced " + parts + ".";
}

}  // namespace kova
