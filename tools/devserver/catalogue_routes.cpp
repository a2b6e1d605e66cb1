// Live product and customer look-ups.
#include <httplib.h>

#include "app_context.h"
#include "catalogue_queries.h"
#include "core/sqlite_db.h"
#include "dev_store.h"
#include "http_util.h"
#include "route_table.h"
#include "routes.h"

namespace kova::devserver {
namespace {

// How the product routes price their results, taken from the query string by _rate().
struct RateChoice {
  std::string rate_type;
  bool list_rate_mode;
};

// An absent or empty rate_type means local_sale. List rate mode is on for exactly "1" or "true";
// other spellings, such as "TRUE", leave it off.
RateChoice _rate(const httplib::Request& req) {
  std::string rt = query(req, "rate_type", "local_sale");
  if (rt.empty()) rt = "local_sale";
  const std::string lrm = query(req, "list_rate_mode", "0");
  return {rt, lrm == "1" || lrm == "true"};
}

// Validates the name before taking the lock, then stores the customer twice over: as columns that
// searches filter on and as the JSON payload that look-ups return. The reply is that same JSON.
void _create_customer(AppContext& app, const httplib::Request& req, httplib::Response& res) {
  const Json body = json_body(req);
  std::string name = member_text(body, "name");
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  // A name made only of spaces has been trimmed to nothing by now and is refused as well.
  if (name.empty()) throw bad_request("The customer needs a name.");
  // The size is in bytes, so a name in two-byte UTF-8 letters reaches the limit after 100 letters.
  if (name.size() > 200) throw bad_request("The customer name is too long.");
  // Held until the function returns, so no other holder of the lock can take the same id between
  // the MAX query and the insert.
  auto guard = app.store.lock();
  SqliteDb& db = app.store.db();
  // An empty table has a NULL maximum, which COALESCE turns into 0, so the first customer gets 1;
  // a highest id of 41 gives 42.
  const std::int64_t id =
      db.scalar_int("SELECT COALESCE(MAX(t_id), 0) + 1 FROM customers").value_or(1);
  Json c = Json::object();
  c["t_id"] = id;
  c["id"] = id;
  c["name"] = name;
  c["mobile"] = member_text(body, "phone");
  c["type_c"] = "Walk-in";
  c["address"] = member_text(body, "address");
  c["area_id"] = 0;
  c["booker_id"] = 0;
  c["rate_type"] = "local_sale";
  c["default_tax"] = 0;
  c["balance"] = 0.0;
  c["updated_at"] = now_iso_micro();
  SqliteStmt st = db.prepare(
      "INSERT INTO customers(t_id, name, mobile, area_id, updated_at, payload) VALUES (?, ?, ?, 0, "
      "?, ?)");
  // Five values fill six columns because area_id is a literal 0 in the SQL. Mobile and timestamp
  // are read back from the JSON, which keeps columns and payload equal.
  st.bind(1, id)
      .bind(2, name)
      .bind(3, c["mobile"].get<std::string>())
      .bind(4, c["updated_at"].get<std::string>());
  st.bind(5, c.dump());
  // A failed insert throws before the success reply is written.
  if (!st.run()) throw std::runtime_error(db.last_error());
  send_ok(res, c);
}

// Counts the undeleted invoices for a phone number and takes name and address from the newest,
// meaning the highest id. Invoices 4, 7 and 9 give the details of 9 and a total of 3.
void _cash_customer(AppContext& app, const httplib::Request& req, httplib::Response& res) {
  const std::string phone = query(req, "phone");
  Json data = {{"last", Json::object()}, {"total", 0}};
  if (phone.empty()) return send_ok(res, data);
  auto guard = app.store.lock();
  SqliteStmt st = app.store.db().prepare(
      "SELECT payload FROM invoices WHERE cash_phone = ? AND deleted = 0 ORDER BY id DESC");
  st.bind(1, phone);
  int total = 0;
  while (st.step()) {
    // True for the first row only; later rows are just counted. If the first payload is not an
    // object, "last" stays empty but the row still counts.
    if (total++ == 0) {
      const Json sale = Json::parse(st.text(0), nullptr, false);
      if (sale.is_object()) {
        data["last"] = {{"customer_name", sale.value("cash_customer_name", "")},
                        {"customer_address", sale.value("cash_customer_address", "")}};
      }
    }
  }
  data["total"] = total;
  send_ok(res, data);
}

}  // namespace

// The handlers keep a reference to app, so it must outlive the server. Each takes the store's lock
// before querying, either directly or inside the helper it calls, because the query functions do
// not lock.
void add_catalogue_routes(httplib::Server& server, AppContext& app) {
  add_route(server, app, "GET", api_path("products/search"), Access::Api,
            [&app](const httplib::Request& req, httplib::Response& res, const Caller&) {
              const RateChoice rate = _rate(req);
              const int limit = clamp_limit(query_int(req, "limit", 25), 25, 500);
              auto guard = app.store.lock();
              // The default "both" is neither "code" nor "name", so it selects the combined search
              // over name, code and barcode.
              Json rows = search_products(app.store.db(), query(req, "q"),
                                          query(req, "field", "both"), limit);
              Json results = Json::array();
              for (const auto& p : rows)
                results.push_back(priced_product(p, rate.rate_type, rate.list_rate_mode));
              send_ok(res, {{"results", results}});
            });
  add_route(server, app, "GET", api_path("products/barcode"), Access::Api,
            [&app](const httplib::Request& req, httplib::Response& res, const Caller&) {
              const std::string code = query(req, "code");
              // Without this check an empty code would be reported as an unknown product instead
              // of a bad request.
              if (code.empty()) throw bad_request("Parameter code is missing.");
              const RateChoice rate = _rate(req);
              auto guard = app.store.lock();
              const auto p = product_by_code(app.store.db(), code);
              if (!p) throw not_found("product_not_found", "No product has the code " + code + ".");
              send_ok(res, priced_product(*p, rate.rate_type, rate.list_rate_mode));
            });
  add_route(server, app, "GET", api_path("customers/search"), Access::Api,
            [&app](const httplib::Request& req, httplib::Response& res, const Caller&) {
              const int limit = clamp_limit(query_int(req, "limit", 25), 25, 500);
              auto guard = app.store.lock();
              // An absent area_id becomes 0, which search_customers() takes as no area filter.
              send_ok(res, {{"results", search_customers(app.store.db(), query(req, "q"),
                                                         query_int(req, "area_id", 0), limit)}});
            });
  add_route(server, app, "POST", api_path("customers/create"), Access::Api,
            [&app](const httplib::Request& req, httplib::Response& res, const Caller&) {
              _create_customer(app, req, res);
            });
  add_route(server, app, "GET", api_path("cash-customer/lookup"), Access::Api,
            [&app](const httplib::Request& req, httplib::Response& res, const Caller&) {
              _cash_customer(app, req, res);
            });
}

}  // namespace kova::devserver
