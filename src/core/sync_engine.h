#pragma once
// Copies the server's catalogue into the cache: lists, customers (incrementally, from a
// watermark), products (whole, into a stage swapped in at once; skipped while the
// fingerprint is unchanged and fresh), categories and restaurant tables.
// Holds no state between runs besides the cache's meta keys; the screens make sure one
// run of an engine is in flight at a time. run() never throws.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kova {

class ApiClient;
class Cache;

// A pull the server did not finish, or a product list that could not be put in place.
class SyncError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SyncResult {
  std::int64_t products = 0;   // products pulled in a completed full pull (0 otherwise)
  std::int64_t customers = 0;  // customer rows received
  bool lists = false;          // bookers and areas replaced
  bool skipped_products = false;
  std::optional<std::string> error;  // the first error of the run
  bool ok() const { return !error.has_value(); }
};

class SyncEngine {
 public:
  static constexpr int PAGE_SIZE = 500;
  // A bound against a server that never says it is done: 4,000 pages hold 2,000,000 rows
  // at full pages. A pull that reaches it, or whose cursor stops moving, is a failure.
  static constexpr int MAX_PAGES = 4000;
  static constexpr int STALE_AFTER_SECONDS = 300;

  SyncEngine(ApiClient& client, Cache& cache);

  SyncResult run(bool force = false);
  int sync_categories();
  int sync_restaurant_tables();
  // One line for the status bar.
  static std::string summary(const SyncResult& result);

 private:
  void _sync_lists(SyncResult& result);
  void _sync_customers(SyncResult& result);
  void _sync_products(SyncResult& result, bool force);

  ApiClient& _client;
  Cache& _cache;
};

}  // namespace kova
