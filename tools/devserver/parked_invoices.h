#pragma once
// Invoices parked on the server (drafts a till may resume later).
#include <cstdint>
#include <string>

#include "rules/json.h"

namespace kova::devserver {

class DevStore;

class ParkedInvoices {
 public:
  explicit ParkedInvoices(DevStore& store) : _store(store) {}
  Json list(const std::string& tx);
  Json save(const Json& body);
  Json get(std::int64_t id);
  Json remove(std::int64_t id);

 private:
  DevStore& _store;
};

}  // namespace kova::devserver
