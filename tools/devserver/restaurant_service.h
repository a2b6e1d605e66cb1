#pragma once
// Restaurant orders of the demo server: order numbers, open orders per type, kitchen
// batches that carry only quantities the kitchen has not seen, pre-print, settlement,
// cancelling and moving tables. Orders recorded offline by a till are matched again by
// their local reference, so a replayed action never makes a second order (unless the
// service is made with `recognise_refs` false, as a server that knows nothing of them).
#include <cstdint>
#include <string>

#include "rules/json.h"

namespace kova::devserver {

class DevStore;

class RestaurantService {
 public:
  explicit RestaurantService(DevStore& store, bool recognise_refs = true)
      : _store(store), _recognise_refs(recognise_refs) {}

  Json save_open(const Json& payload);
  Json kot(const Json& payload);
  Json preprint(const Json& payload);
  Json settle(const Json& payload);
  Json cancel(const Json& payload);
  Json shift_table(const Json& payload);
  Json order(std::int64_t order_no);
  Json pending(const std::string& order_type);
  Json table_status(std::int64_t table_id);
  Json tables();
  Json everything();

 private:
  DevStore& _store;
  bool _recognise_refs;
};

}  // namespace kova::devserver
