/*
 * Answers data requests from the server, the local cache or a remembered bootstrap, and falls back
 * from one to another when the server cannot be reached. The bootstrap reply is held in memory and
 * feeds the settings, shop, feature and account readers, which see empty values until it has been
 * loaded. Product and customer searches try the cache first, a barcode scan usually asks the
 * server first, and invoice calls go straight to the server. Calls report whether the server
 * answered through `_note_online`. One mutex guards the held bootstrap and the clock offset, and
 * it is not held during network calls.
 */
#include "core/repository.h"

#include <QRegularExpression>

#include "api/api_client.h"
#include "api/errors.h"
#include "core/cache.h"
#include "core/cache_values.h"
#include "core/clock.h"
#include "core/invoice_document.h"
#include "core/session_cache.h"
#include "core/uuid.h"
#include "rules/pricing.h"

namespace kova {

template <class Fn>
Json Repository::_call(Fn fn) {
  // Taken before the request, so `_note_online` learns when the call began and not just how it
  // ended.
  const std::int64_t started = steady_us();
  try {
    Json reply = fn();
    _note_online(true, started);
    return reply;
  } catch (const ApiError& e) {
    // An error the server itself sent, such as a refusal, still proves it was reached, so only
    // errors that `server_unavailable` accepts count as offline. The error goes on to the caller
    // either way.
    _note_online(!server_unavailable(e), started);
    throw;
  }
}

namespace cv = cache_values;

namespace {

// A wall-clock time as a plain number of milliseconds, free of any zone.
std::int64_t _wall_ms(const QDateTime& t) {
  return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
}

}  // namespace

Repository::Repository(ApiClient& client, Cache* cache, std::shared_ptr<SessionCache> store)
    : _client(client), _cache(cache), _store(std::move(store)) {}

// Reading the outcome also clears it: the exchange puts back -1, meaning nothing to report, so one
// outcome is handed out once even if two threads ask together.
std::optional<bool> Repository::take_last_call_online() {
  const int v = _last_call_online.exchange(-1);
  if (v < 0) return std::nullopt;
  return v == 1;
}

// ---- bootstrap

Json Repository::bootstrap(bool refresh) {
  {
    // The lock covers only this check. Holding it further would block every settings reader for
    // the whole network call, and `hold` below would deadlock on it.
    std::lock_guard<std::mutex> g(_lock);
    if (_bootstrap && !refresh) return *_bootstrap;
  }
  const std::string user = cv::to_text(cv::member(_client.session_info(), "username"));
  // The copy stored for this user, or nothing without a store or a user name. A store that fails
  // counts as having no copy, so its error never replaces the server's.
  auto remembered = [&]() -> std::optional<Json> {
    if (!_store || user.empty()) return std::nullopt;
    try {
      return _store->bootstrap(user);
    } catch (...) {
      return std::nullopt;
    }
  };
  auto hold = [&](const Json& b, bool from_cache) {
    std::lock_guard<std::mutex> g(_lock);
    _bootstrap = b;
    _bootstrap_from_cache = from_cache;
  };
  // Offline, the stored copy spares a call likely to fail. An explicit refresh skips this step and
  // does try the server, as does a user with no stored copy.
  if (_offline && !refresh) {
    if (auto b = remembered()) {
      hold(*b, true);
      return *b;
    }
  }
  try {
    Json b = _client.bootstrap();
    hold(b, false);
    if (_store && !user.empty()) {
      // Storing the copy is a best effort: the reply is already held in memory, so a failed write
      // must not fail the bootstrap.
      try {
        _store->save_bootstrap(user, b);
      } catch (...) {
      }
    }
    // The clock is learnt from a fresh reply only. A stored copy carries the server time of an
    // earlier day or hour, which would give a wrong offset.
    _learn_clock(b);
    return b;
  } catch (const ApiError& e) {
    if (server_unavailable(e)) {
      if (auto b = remembered()) {
        hold(*b, true);
        return *b;
      }
    }
    throw;
  }
}

// Reads a date and time joined by "T" and keeps the clock reading as written: a trailing Z or zone
// offset is dropped, not applied, so "2024-03-05T10:20:30+05:00" gives 10:20:30. Text of any other
// shape gives nothing.
std::optional<QDateTime> Repository::parse_server_time(const std::string& text) {
  const QString t = QString::fromStdString(text).trimmed();
  const int at = t.indexOf(QLatin1Char('T'));
  if (t.isEmpty() || at < 0) return std::nullopt;
  const QString date_part = t.left(at);
  QString time_part = t.mid(at + 1);
  while (time_part.endsWith(QLatin1Char('Z'))) time_part.chop(1);
  // The date was split off at the "T", so its hyphens cannot be mistaken here for the sign of a
  // zone offset.
  const int zone =
      std::max(time_part.lastIndexOf(QLatin1Char('+')), time_part.lastIndexOf(QLatin1Char('-')));
  if (zone >= 0) time_part = time_part.left(zone);
  static const QRegularExpression DATE(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
  static const QRegularExpression TIME(
      QStringLiteral("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2})(?:\\.(\\d{1,6}))?$"));
  const auto d = DATE.match(date_part);
  const auto m = TIME.match(time_part);
  if (!d.hasMatch() || !m.hasMatch()) return std::nullopt;
  const QDate date(d.captured(1).toInt(), d.captured(2).toInt(), d.captured(3).toInt());
  // The fraction is padded on the right and cut to three digits: "5" becomes "500000" and then 500
  // ms, while "123456" gives 123 ms.
  const int ms =
      m.captured(4).isEmpty() ? 0 : (m.captured(4) + QStringLiteral("00000")).left(3).toInt();
  const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), ms);
  // The patterns check only the digits' layout, so a 30 February or an hour of 25 is caught here.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::LocalTime);
}

void Repository::_learn_clock(const Json& bootstrap) {
  const Json st = cv::member(bootstrap, "server_time");
  if (!st.is_string()) return;
  const auto server = parse_server_time(st.get<std::string>());
  if (!server) return;
  std::lock_guard<std::mutex> g(_lock);
  // Server reading minus local reading: 10:05 on the server against 10:00 here stores 300000. Both
  // sides are wall-clock readings, so a difference in zone is part of the offset. A missing or
  // unreadable server time leaves the previous offset in place.
  _clock_offset_ms = _wall_ms(*server) - _wall_ms(Clock::current().now());
}

std::optional<std::int64_t> Repository::clock_offset_ms() const {
  std::lock_guard<std::mutex> g(_lock);
  return _clock_offset_ms;
}

// The server's calendar date, worked out from the local clock: at 23:58 with an offset of 300000
// ms the sum is 00:03, so the next day is returned. Without a learnt offset the local date is
// used.
QDate Repository::server_today() const {
  const QDateTime now = Clock::current().now();
  const auto offset = clock_offset_ms();
  if (!offset) return now.date();
  return QDateTime::fromMSecsSinceEpoch(_wall_ms(now) + *offset, Qt::UTC).date();
}

// ---- bootstrap readers

Json Repository::_bootstrap_member(const char* key) const {
  // The value is returned as its own `Json`, so callers use it after the lock is released. Callers
  // must not already hold `_lock`.
  std::lock_guard<std::mutex> g(_lock);
  return _bootstrap ? cv::member(*_bootstrap, key) : Json();
}

Json Repository::settings() const {
  Json s = _bootstrap_member("settings");
  return s.is_object() ? s : Json::object();
}

Json Repository::shop() const {
  Json s = _bootstrap_member("shop");
  return s.is_object() ? s : Json::object();
}

std::set<std::string> Repository::allowed_features() const {
  std::set<std::string> out;
  const Json f = _bootstrap_member("allowed_features");
  if (f.is_array())
    for (const Json& c : f)
      if (!c.is_null()) out.insert(cv::to_text(c));
  return out;
}

std::vector<Account> Repository::banks() const { return read_accounts(_bootstrap_member("banks")); }

std::int64_t Repository::cash_bank_id() const {
  return cv::to_int(_bootstrap_member("cash_bank_id"));
}

std::vector<Booker> Repository::order_bookers() const {
  // Bookers in the cache win over the bootstrap's list; an empty or closed cache falls back to it.
  if (_cache && _cache->is_open()) {
    std::vector<Booker> cached = _cache->bookers();
    if (!cached.empty()) return cached;
  }
  return read_bookers(_bootstrap_member("order_bookers"));
}

bool Repository::has_feature(const std::string& code) const {
  return allowed_features().count(code) > 0;
}

Json Repository::setting(const std::string& name, const Json& fallback) const {
  const Json v = cv::member(settings(), name.c_str());
  // A setting that is present but null is treated like a missing one.
  return v.is_null() ? fallback : v;
}

bool Repository::flag(const std::string& name, bool fallback) const {
  return truthy(cv::member(settings(), name.c_str()), fallback);
}

bool Repository::cache_ready() const {
  // An open cache without products is not ready, so lookups go to the server instead of finding
  // nothing. Customer searches depend on this product count too.
  return _cache && _cache->is_open() && _cache->counts()["products"] > 0;
}

// ---- lookups

Json Repository::_repriced(const Json& product, const std::string& rate_type) const {
  Json p = product;
  const bool list_rates = flag("sale_invoice_based_on_list_rates");
  // Price and discount are both worked out from the untouched `product`, so overwriting the price
  // in the copy cannot affect the discount.
  p["price"] = price_for_rate(product, rate_type, list_rates);
  p["disc"] = discount_for_rate(product, rate_type, list_rates);
  return p;
}

std::optional<Json> Repository::_cached_product(const std::string& code,
                                                const std::string& rate_type) {
  if (!cache_ready()) return std::nullopt;
  auto hit = _cache->product_by_code(code);
  if (!hit) return std::nullopt;
  _last_lookup_was_cached = true;
  return _repriced(*hit, rate_type);
}

Json Repository::search_products(const std::string& term, const std::string& field,
                                 const std::string& rate_type, int limit) {
  if (cache_ready()) {
    const auto rows = _cache->search_products(term, field, limit);
    if (!rows.empty()) {
      Json out = Json::array();
      for (const Json& r : rows) out.push_back(_repriced(r, rate_type));
      return out;
    }
    // An empty cached result is final only when offline; otherwise the server is asked, since it
    // may know products the cache lacks.
    if (_offline) return Json::array();
  }
  const std::string list_rates = flag("sale_invoice_based_on_list_rates") ? "1" : "0";
  const std::int64_t started = steady_us();
  try {
    const Json reply = _client.search_products(term, field, rate_type, list_rates, limit);
    _note_online(true, started);
    return cv::results(reply);
  } catch (const ApiError& e) {
    if (server_unavailable(e)) _note_online(false, started);
    throw;
  }
}

Json Repository::scan_barcode(const std::string& code, const std::string& rate_type) {
  // Reset on each scan, so the flag set by `_cached_product` on a hit describes this scan and not
  // an earlier one.
  _last_lookup_was_cached = false;
  // A miss here is not final: the scan still goes to the server, even when offline.
  if (_offline || _trust_cache) {
    if (auto p = _cached_product(code, rate_type)) return *p;
  }
  const std::string list_rates = flag("sale_invoice_based_on_list_rates") ? "1" : "0";
  const std::int64_t started = steady_us();
  try {
    Json product = _client.scan_barcode(code, rate_type, list_rates);
    _note_online(true, started);
    return product;
  } catch (const ApiError& e) {
    // Unreachable, a read time-out or a gateway's error page: the server did not really
    // answer, so the cached row stands in, as it does for the bootstrap.
    _note_online(!server_unavailable(e), started);
    if (server_unavailable(e)) {
      if (auto p = _cached_product(code, rate_type)) return *p;
    }
    throw;
  }
}

Json Repository::search_customers(const std::string& term, std::int64_t area_id, int limit) {
  if (cache_ready()) {
    const auto rows = _cache->search_customers(term, area_id, limit);
    if (!rows.empty()) return Json(rows);
    if (_offline) return Json::array();
  }
  return cv::results(_call([&] { return _client.search_customers(term, area_id, limit); }));
}

Json Repository::create_customer(const std::string& name, const std::string& address,
                                 const std::string& phone) {
  const Json reply = _call([&] { return _client.create_customer(name, address, phone); });
  if (_cache && _cache->is_open() && reply.is_object() && !reply.empty()) {
    // The server has already created the customer, so a cache failure is swallowed; passing it on
    // would make a successful creation look failed.
    try {
      _cache->upsert_customers(Json::array({reply}));
    } catch (...) {
    }
  }
  return reply;
}

std::string Repository::new_txn_id() { return new_uuid(); }

// ---- pass-throughs

std::int64_t Repository::next_invoice_no(const std::string& tx) {
  return cv::to_int(
      cv::member(_call([&] { return _client.next_invoice_no(tx); }), "next_invoice_no"));
}
Json Repository::cash_customer_lookup(const std::string& phone) {
  return _call([&] { return _client.cash_customer_lookup(phone); });
}
Json Repository::save_invoice(const Json& sale, const std::string& client_txn_id,
                              bool confirm_duplicate, std::int64_t ref_sale_invoice,
                              const std::string& temp_invoice_id) {
  return _call([&] {
    // The sale passes through `server_payload_of` here and in `update_invoice`, whereas
    // `temp_save` sends it as given.
    return _client.save_invoice(server_payload_of(sale), client_txn_id, confirm_duplicate,
                                ref_sale_invoice, temp_invoice_id);
  });
}
Json Repository::update_invoice(std::int64_t invoice_no, const Json& sale,
                                const std::string& client_txn_id, bool confirm_duplicate,
                                std::int64_t ref_sale_invoice) {
  return _call([&] {
    return _client.update_invoice(invoice_no, server_payload_of(sale), client_txn_id,
                                  confirm_duplicate, ref_sale_invoice);
  });
}
Json Repository::get_invoice(std::int64_t invoice_no, const std::string& tx) {
  return _call([&] { return _client.get_invoice(invoice_no, tx); });
}
Json Repository::list_invoices(const std::string& tx, const std::string& term, int limit) {
  return cv::results(_call([&] { return _client.list_invoices(tx, term, limit); }));
}
Json Repository::delete_invoice(std::int64_t invoice_no, const std::string& tx) {
  return _call([&] { return _client.delete_invoice(invoice_no, tx); });
}
Json Repository::temp_list(const std::string& tx) {
  return cv::results(_call([&] { return _client.temp_list(tx); }));
}
Json Repository::temp_save(const Json& sale, const std::string& tx, std::int64_t temp_id,
                           const std::string& customer_name) {
  return _call([&] { return _client.temp_save(sale, tx, temp_id, customer_name); });
}
Json Repository::temp_get(std::int64_t temp_id) {
  return _call([&] { return _client.temp_get(temp_id); });
}
Json Repository::temp_delete(std::int64_t temp_id) {
  return _call([&] { return _client.temp_delete(temp_id); });
}
Json Repository::ping() {
  return _call([&] { return _client.ping(); });
}

}  // namespace kova
