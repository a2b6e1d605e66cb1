#pragma once
// What the screens ask for their data: the bootstrap (with the remembered copy as a
// fallback), tenant flags and settings, product and customer candidates (cache first),
// scanned codes (server first, the cache when it cannot be reached), and the invoice
// calls passed through to the server.
// Shared by the GUI thread and task-runner threads: the client and the cache are
// thread-safe; a small mutex guards the held bootstrap and clock offset, and the flags
// are atomics (last writer wins).
#include <QDate>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/connectivity_source.h"
#include "core/list_records.h"
#include "rules/json.h"

namespace kova {

class ApiClient;
class Cache;
class SessionCache;

class Repository : public ConnectivitySource {
 public:
  // `cache` may be null (the till then runs without one); `store` keeps the bootstrap for
  // offline starts and may be null.
  Repository(ApiClient& client, Cache* cache, std::shared_ptr<SessionCache> store = nullptr);

  ApiClient& client() { return _client; }
  Cache* cache() const { return _cache; }

  bool offline() const { return _offline; }
  void set_offline(bool offline) { _offline = offline; }
  bool trust_cache() const { return _trust_cache; }
  void set_trust_cache(bool trust) { _trust_cache = trust; }
  bool last_lookup_was_cached() const { return _last_lookup_was_cached; }
  bool bootstrap_from_cache() const { return _bootstrap_from_cache; }
  // The last real attempt to reach the server by a lookup; cleared by the call.
  std::optional<bool> take_last_call_online() override;

  // Throws ApiError when no bootstrap can be had.
  Json bootstrap(bool refresh = false);
  QDate server_today() const;
  // Server wall clock minus the till's, once learned from a bootstrap.
  std::optional<std::int64_t> clock_offset_ms() const;
  // The server's local wall time in `server_time` (its zone dropped), or none.
  static std::optional<QDateTime> parse_server_time(const std::string& text);

  Json settings() const;
  Json shop() const;
  std::set<std::string> allowed_features() const;
  // The bootstrap's payment accounts, read once here.
  std::vector<Account> banks() const;
  std::int64_t cash_bank_id() const;
  // The cache's bookers, else the bootstrap's.
  std::vector<Booker> order_bookers() const;
  bool has_feature(const std::string& code) const;
  Json setting(const std::string& name, const Json& fallback = nullptr) const;
  bool flag(const std::string& name, bool fallback = false) const;

  bool cache_ready() const;

  // Lists are JSON arrays of maps.
  Json search_products(const std::string& term, const std::string& field = "both",
                       const std::string& rate_type = "local_sale", int limit = 25);
  Json scan_barcode(const std::string& code, const std::string& rate_type = "local_sale");
  Json search_customers(const std::string& term, std::int64_t area_id = 0, int limit = 25);
  Json create_customer(const std::string& name, const std::string& address = "",
                       const std::string& phone = "");

  static std::string new_txn_id();

  // Straight to the server; errors pass through unchanged.
  std::int64_t next_invoice_no(const std::string& tx = "sale");
  Json cash_customer_lookup(const std::string& phone);
  Json save_invoice(const Json& sale, const std::string& client_txn_id,
                    bool confirm_duplicate = false, std::int64_t ref_sale_invoice = 0,
                    const std::string& temp_invoice_id = "");
  Json update_invoice(std::int64_t invoice_no, const Json& sale,
                      const std::string& client_txn_id = "", bool confirm_duplicate = false,
                      std::int64_t ref_sale_invoice = 0);
  Json get_invoice(std::int64_t invoice_no, const std::string& tx = "sale");
  Json list_invoices(const std::string& tx = "sale", const std::string& term = "", int limit = 50);
  Json delete_invoice(std::int64_t invoice_no, const std::string& tx = "sale");
  Json temp_list(const std::string& tx = "sale");
  Json temp_save(const Json& sale, const std::string& tx = "sale", std::int64_t temp_id = 0,
                 const std::string& customer_name = "");
  Json temp_get(std::int64_t temp_id);
  Json temp_delete(std::int64_t temp_id);
  Json ping();

 private:
  Json _bootstrap_member(const char* key) const;
  Json _repriced(const Json& product, const std::string& rate_type) const;
  std::optional<Json> _cached_product(const std::string& code, const std::string& rate_type);
  void _learn_clock(const Json& bootstrap);
  void _note_online(bool online, std::optional<std::int64_t> contacted_us = {}) {
    _last_call_online = online ? 1 : 0;
    note_call_online(online, contacted_us);
  }
  // Runs one server call and notes what it found out about the server, dated by when it
  // went out: any real answer, a refusal too, shows the server is there.
  template <class Fn>
  Json _call(Fn fn);

  ApiClient& _client;
  Cache* _cache;
  std::shared_ptr<SessionCache> _store;
  std::atomic<bool> _offline{false};
  std::atomic<bool> _trust_cache{false};
  std::atomic<bool> _last_lookup_was_cached{false};
  std::atomic<bool> _bootstrap_from_cache{false};
  std::atomic<int> _last_call_online{-1};  // -1 none, 0 unreachable, 1 answered
  mutable std::mutex _lock;                // guards the two members below
  std::optional<Json> _bootstrap;
  std::optional<std::int64_t> _clock_offset_ms;
};

}  // namespace kova
