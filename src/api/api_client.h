#pragma once
// The till's one client of the sales server's desktop API. Keeps the server's cookies
// (shared with RestaurantApi), signs unsafe requests with the CSRF token, signs in again
// by itself once when the session has expired, and decodes the JSON envelope.
// Shared by every worker thread: one re-entrant lock guards the credentials, the session
// map, the offline flag, the server address and the re-login flag; requests themselves
// run concurrently without it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

class HttpTransport;
class OfflineLoginStore;
struct HttpReply;
struct HttpRequest;

inline constexpr const char* CLIENT_HEADER = "X-KOVA-Client";
inline constexpr const char* CLIENT_HEADER_VALUE = "kova-desktop";
inline constexpr const char* API_PREFIX = "/sales/desktop-api/v1";

class ApiClient {
 public:
  explicit ApiClient(const std::string& server_url, double connect_timeout = 5,
                     double request_timeout = 20, bool verify_ssl = true);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // The record of recent sign-ins used by login(); none means no offline sign-in and
  // nothing remembered.
  void set_offline_login_store(std::shared_ptr<OfflineLoginStore> store);

  std::string server_url() const;
  // Stores the normalised address, clears every cookie and the session map; the
  // credentials stay.
  void set_server_url(const std::string& url);
  double connect_timeout() const;
  double request_timeout() const;
  bool verify_ssl() const;
  void set_timeouts(double connect_timeout, double request_timeout);
  void set_verify_ssl(bool verify);

  // The message of the last certificate failure, until a request gets a reply again;
  // empty when there was none. Screens and start-up show it so a refused certificate is
  // never taken for a plain network dropout.
  std::string certificate_problem() const;

  // The session map of the last sign-in (empty before), with `offline_login`.
  Json session_info() const;
  // True after an offline sign-in, false after an online one or before any.
  bool offline_login() const;
  // After an offline sign-in: the message of the failure that kept the server from
  // answering (empty otherwise), so the operator can be told what went wrong.
  std::string offline_cause() const;
  bool has_credentials() const;
  std::string username() const;

  // The envelope's `data` on success; every failure is thrown (api/errors.h).
  Json request(const std::string& method, const std::string& path,
               const Json& params = Json::object(), const Json& json_body = nullptr,
               bool allow_relogin = true);
  Json get(const std::string& path, const Json& params = Json::object());
  Json post(const std::string& path, const Json& json_body = Json::object());
  Json ping();
  // A non-API page of the server (invoice templates) as UTF-8 text.
  std::string fetch_page(const std::string& path);

  // Signs in online; when the server cannot be reached and interactive is true, from the
  // offline sign-in store. Returns the session map.
  Json login(const std::string& username, const std::string& password, long long branch_id = 0,
             long long sub_tenant_id = 0, bool interactive = true);
  // One silent sign-in with the stored credentials; false at once when another is
  // running or there are none.
  bool relogin();

  // The full address of a desktop API path (always ending in "/").
  std::string api_url(const std::string& path) const;

  // Desktop API endpoints, each returning the envelope's `data`.
  Json bootstrap();

  Json next_invoice_no(const std::string& tx = "sale");
  Json save_invoice(const Json& sale, const std::string& client_txn_id,
                    bool confirm_duplicate = false, long long ref_sale_invoice = 0,
                    const std::string& temp_invoice_id = "");
  Json update_invoice(long long invoice_no, const Json& sale, const std::string& client_txn_id = "",
                      bool confirm_duplicate = false, long long ref_sale_invoice = 0);
  Json get_invoice(long long invoice_no, const std::string& tx = "sale");
  Json list_invoices(const std::string& tx = "sale", const std::string& term = "", int limit = 50);
  Json delete_invoice(long long invoice_no, const std::string& tx = "sale");

  Json temp_list(const std::string& tx = "sale");
  Json temp_save(const Json& sale, const std::string& tx = "sale", long long temp_id = 0,
                 const std::string& customer_name = "");
  Json temp_get(long long temp_id);
  Json temp_delete(long long temp_id);

  // list_rate_mode is the text "1" or "0".
  Json search_products(const std::string& term, const std::string& field = "both",
                       const std::string& rate_type = "local_sale",
                       const std::string& list_rate_mode = "0", int limit = 25);
  Json scan_barcode(const std::string& code, const std::string& rate_type = "local_sale",
                    const std::string& list_rate_mode = "0");
  Json search_customers(const std::string& term, long long area_id = 0, int limit = 25);
  Json create_customer(const std::string& name, const std::string& address = "",
                       const std::string& phone = "");
  Json cash_customer_lookup(const std::string& phone, int limit = 10);

  Json claim_terminal(const std::string& device_id, const std::string& hostname = "",
                      const std::string& preferred = "");
  Json offline_next_seq(const std::string& terminal, const std::string& date);
  Json offline_lookup(const std::string& client_txn_id = "", const std::string& offline_no = "");

  Json sync_fingerprint();
  Json sync_products(long long cursor = 0, int limit = 500);
  Json sync_customers(const std::string& since = "", long long cursor = 0, int limit = 500);
  Json sync_categories();
  Json sync_lists();
  Json sync_restaurant_tables();

  // For the restaurant client, which shares this client's session: one raw request with
  // the session's default headers, time-outs and certificate setting filled in.
  HttpReply send_raw(HttpRequest request);
  // The jar's "csrftoken" cookie, or empty.
  std::string csrf_token() const;

 private:
  Json _unwrap(const HttpReply& reply) const;
  std::optional<Json> _sign_in_offline(const std::string& username, const std::string& password);
  HttpRequest _base_request(const std::string& method, const std::string& url) const;

  std::unique_ptr<HttpTransport> _transport;
  mutable std::recursive_mutex _lock;
  std::string _server_url;
  double _connect_timeout;
  double _request_timeout;
  bool _verify_ssl;
  std::shared_ptr<OfflineLoginStore> _store;
  std::string _certificate_problem;
  bool _has_credentials = false;
  std::string _username;
  std::string _password;
  long long _branch_id = 0;
  long long _sub_tenant_id = 0;
  Json _session_info = Json::object();
  std::optional<bool> _offline_login;
  std::string _offline_cause;
  bool _relogin_running = false;
};

}  // namespace kova
