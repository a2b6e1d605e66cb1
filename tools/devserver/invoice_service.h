#pragma once
// Sale and return invoices of the demo server: numbering per series, idempotent saving
// by client_txn_id, the duplicate question, the pricing check, stock and customer
// balances. Every operation takes the store's lock and throws HttpError to refuse.
#include <cstdint>
#include <string>

#include "rules/json.h"

namespace kova::devserver {

class DevStore;

class InvoiceService {
 public:
  explicit InvoiceService(DevStore& store) : _store(store) {}

  Json save(const Json& body);
  Json update(std::int64_t invoice_no, const Json& body);
  Json get(std::int64_t invoice_no, const std::string& tx);
  Json list(const std::string& tx, const std::string& term, int limit);
  Json remove(std::int64_t invoice_no, const std::string& tx);
  std::int64_t next_no(const std::string& tx);

  Json lookup(const std::string& client_txn_id, const std::string& offline_no);
  std::int64_t next_slip_seq(const std::string& terminal, const std::string& day);
  // Every invoice ever saved, for tests that prove each sale arrived exactly once.
  Json everything();

  static constexpr double DUPLICATE_WINDOW_SECONDS = 60.0;

 private:
  DevStore& _store;
};

std::string tx_of_saletype(const std::string& saletype);  // "sale" or "return"
std::string checked_tx(const std::string& tx);            // 400 unless "sale" or "return"

}  // namespace kova::devserver
