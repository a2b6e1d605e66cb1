// The desktop API operations: each builds its path, query or body and returns `data`.
#include <string>

#include "api/api_client.h"

namespace kova {
namespace {
// Joins the parts: ("invoice", 42, "/update") gives "invoice/42/update". The suffix must bring its
// own leading slash; api_url() adds the closing one.
std::string _path(const char* prefix, long long id, const char* suffix = "") {
  return std::string(prefix) + "/" + std::to_string(id) + suffix;
}
}  // namespace

Json ApiClient::bootstrap() { return get("bootstrap"); }

Json ApiClient::next_invoice_no(const std::string& tx) {
  // The braced pair turns into the object {"tx": tx}, which request() encodes into the query
  // string.
  return get("invoice/next-no", {{"tx", tx}});
}

// ref_sale_invoice and temp_invoice_id are left out of the body when 0 or empty, while
// client_txn_id and confirm_duplicate are always sent. If the session has expired, request() sends
// the same body again after signing in, with the same client_txn_id. A failure for which
// request_may_have_arrived() is true can mean that the invoice was stored.
Json ApiClient::save_invoice(const Json& sale, const std::string& client_txn_id,
                             bool confirm_duplicate, long long ref_sale_invoice,
                             const std::string& temp_invoice_id) {
  Json body = {
      {"sale", sale}, {"client_txn_id", client_txn_id}, {"confirm_duplicate", confirm_duplicate}};
  if (ref_sale_invoice != 0) body["ref_sale_invoice"] = ref_sale_invoice;
  if (!temp_invoice_id.empty()) body["temp_invoice_id"] = temp_invoice_id;
  return post("invoice/save", body);
}

// Works like save_invoice(), with the invoice number in the path and no temp_invoice_id. An
// omitted client_txn_id goes out as empty text rather than being left out.
Json ApiClient::update_invoice(long long invoice_no, const Json& sale,
                               const std::string& client_txn_id, bool confirm_duplicate,
                               long long ref_sale_invoice) {
  Json body = {
      {"sale", sale}, {"client_txn_id", client_txn_id}, {"confirm_duplicate", confirm_duplicate}};
  if (ref_sale_invoice != 0) body["ref_sale_invoice"] = ref_sale_invoice;
  return post(_path("invoice", invoice_no, "/update"), body);
}

Json ApiClient::get_invoice(long long invoice_no, const std::string& tx) {
  return get(_path("invoice", invoice_no), {{"tx", tx}});
}

Json ApiClient::list_invoices(const std::string& tx, const std::string& term, int limit) {
  return get("invoice/list", {{"tx", tx}, {"q", term}, {"limit", limit}});
}

// Deletes with a POST, so the request goes through the CSRF step and tx travels in the body,
// whereas get_invoice() puts it in the query.
Json ApiClient::delete_invoice(long long invoice_no, const std::string& tx) {
  return post(_path("invoice", invoice_no, "/delete"), {{"tx", tx}});
}

Json ApiClient::temp_list(const std::string& tx) { return get("temp", {{"tx", tx}}); }

// A temp_id of 0 is sent as it is, unlike the zero ref_sale_invoice that save_invoice() leaves
// out; an empty customer_name is sent too.
Json ApiClient::temp_save(const Json& sale, const std::string& tx, long long temp_id,
                          const std::string& customer_name) {
  return post("temp/save",
              {{"sale", sale}, {"tx", tx}, {"temp_id", temp_id}, {"customer_name", customer_name}});
}

Json ApiClient::temp_get(long long temp_id) { return get(_path("temp", temp_id)); }

Json ApiClient::temp_delete(long long temp_id) {
  return post(_path("temp", temp_id, "/delete"), Json::object());
}

Json ApiClient::search_products(const std::string& term, const std::string& field,
                                const std::string& rate_type, const std::string& list_rate_mode,
                                int limit) {
  return get("products/search", {{"q", term},
                                 {"field", field},
                                 {"rate_type", rate_type},
                                 {"list_rate_mode", list_rate_mode},
                                 {"limit", limit}});
}

Json ApiClient::scan_barcode(const std::string& code, const std::string& rate_type,
                             const std::string& list_rate_mode) {
  return get("products/barcode",
             {{"code", code}, {"rate_type", rate_type}, {"list_rate_mode", list_rate_mode}});
}

// The default area_id of 0 is passed along as a parameter, not dropped.
Json ApiClient::search_customers(const std::string& term, long long area_id, int limit) {
  return get("customers/search", {{"q", term}, {"area_id", area_id}, {"limit", limit}});
}

Json ApiClient::create_customer(const std::string& name, const std::string& address,
                                const std::string& phone) {
  return post("customers/create", {{"name", name}, {"address", address}, {"phone", phone}});
}

Json ApiClient::cash_customer_lookup(const std::string& phone, int limit) {
  return get("cash-customer/lookup", {{"phone", phone}, {"limit", limit}});
}

// Sent as a POST, so a first call with no CSRF cookie costs an extra ping before it.
Json ApiClient::claim_terminal(const std::string& device_id, const std::string& hostname,
                               const std::string& preferred) {
  return post("terminal/claim",
              {{"device_id", device_id}, {"hostname", hostname}, {"preferred", preferred}});
}

Json ApiClient::offline_next_seq(const std::string& terminal, const std::string& date) {
  return get("offline/next-seq", {{"terminal", terminal}, {"date", date}});
}

// Both keys go to request() even when one is left at its empty default.
Json ApiClient::offline_lookup(const std::string& client_txn_id, const std::string& offline_no) {
  return get("offline/lookup", {{"client_txn_id", client_txn_id}, {"offline_no", offline_no}});
}

Json ApiClient::sync_fingerprint() { return get("sync/fingerprint"); }

// One request per call: the cursor is passed as given and not advanced here, so a caller that
// wants to go further must call again with a new one.
Json ApiClient::sync_products(long long cursor, int limit) {
  return get("sync/products", {{"cursor", cursor}, {"limit", limit}});
}

Json ApiClient::sync_customers(const std::string& since, long long cursor, int limit) {
  return get("sync/customers", {{"since", since}, {"cursor", cursor}, {"limit", limit}});
}

Json ApiClient::sync_categories() { return get("sync/categories"); }

Json ApiClient::sync_lists() { return get("sync/lists"); }

Json ApiClient::sync_restaurant_tables() { return get("sync/restaurant-tables"); }

}  // namespace kova
