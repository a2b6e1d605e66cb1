// The restaurant application's endpoints (its paths live under /restaurant/sales/).
#include <httplib.h>

#include "app_context.h"
#include "catalogue_queries.h"
#include "core/sqlite_db.h"
#include "dev_store.h"
#include "fault_switches.h"
#include "http_util.h"
#include "restaurant_service.h"
#include "route_table.h"
#include "routes.h"

namespace kova::devserver {
namespace {

// Builds the product card the restaurant screen shows, with the number under three keys and the
// sale price under two. The keys read by index must exist in the product, since indexing a const
// Json cannot add a missing one; only urdu_name has a fallback.
Json _card(const Json& p) {
  return {{"id", p["prod_id"]},
          {"prod_id", p["prod_id"]},
          {"product_id", p["prod_id"]},
          {"code", p["code"]},
          {"name", p["name"]},
          {"urdu_name", p.value("urdu_name", Json(""))},
          {"rate", p["l_sale_price"]},
          {"price", p["l_sale_price"]},
          {"category_id", p["category_id"]},
          {"category_name", p["category_name"]},
          {"image", ""}};
}

// Answers a product search in one of two ways: a non-empty term goes through search_products, an
// empty one lists products by name straight from the table. A cat_id of 0 or less means no
// category filter in both branches.
Json _cards(AppContext& app, const httplib::Request& req) {
  const auto fields = form_fields(req);
  auto field = [&](const char* k) { return fields.count(k) ? fields.at(k) : std::string(); };
  const std::string term = field("term");
  const std::int64_t cat = int_of(Json(field("cat_id")));
  const int limit = clamp_limit(int_of(Json(field("limit"))), 80, 500);
  // Held until the function returns, because the statement below is still reading rows while the
  // cards are built.
  auto guard = app.store.lock();
  SqliteDb& db = app.store.db();
  Json cards = Json::array();
  if (!term.empty()) {
    for (const auto& p : search_products(db, term, "both", limit)) {
      if (cat <= 0 || int_of(p["category_id"]) == cat) cards.push_back(_card(p));
    }
  } else {
    // The category is bound twice: the first use switches the filter off, the second compares.
    // With cat 0 the test 0 <= 0 holds for every row; with cat 7 only rows of category 7 remain.
    SqliteStmt st = db.prepare(
        "SELECT payload FROM products WHERE (? <= 0 OR category_id = ?) ORDER BY lower(name), "
        "prod_id LIMIT ?");
    st.bind(1, cat).bind(2, cat).bind(3, limit);
    while (st.step()) cards.push_back(_card(Json::parse(st.text(0))));
  }
  return cards;
}

// Sends the result's members twice, at the top level and under data, so {"order_no": 5} becomes
// {"ok": true, "order_no": 5, "data": {"order_no": 5}}. The data must be an object, as its keys
// are copied, and a member named ok would replace the flag.
void _reply(httplib::Response& res, Json data) {
  Json body = {{"ok", true}};
  for (auto it = data.begin(); it != data.end(); ++it) body[it.key()] = it.value();
  // Must follow the loop, since the move gives up the contents the loop reads.
  body["data"] = std::move(data);
  send_json(res, 200, body);
}

}  // namespace

void add_restaurant_routes(httplib::Server& server, AppContext& app) {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  // At most 15 digits and no sign, so std::stoll in the handlers can neither overflow nor see a
  // negative number.
  const std::string N = "(\\d{1,15})";
  add_route(server, app, "POST", restaurant_path("api/products/image-search"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              Json cards = _cards(app, req);
              send_json(res, 200, {{"ok", true}, {"cards", cards}, {"count", cards.size()}});
            });
  add_route(server, app, "GET", restaurant_path("api/tables/" + N + "/status"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              _reply(res,
                     RestaurantService(app.store).table_status(std::stoll(req.matches[1].str())));
            });
  add_route(server, app, "GET", restaurant_path("api/order/" + N), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              _reply(res, RestaurantService(app.store).order(std::stoll(req.matches[1].str())));
            });
  add_route(server, app, "GET", restaurant_path("api/orders/pending/([A-Za-z]{1,20})"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              std::string type = req.matches[1].str();
              // Stored order types are upper case, so app in the path finds APP. The cast to
              // unsigned char is needed because toupper is undefined for negative char values.
              for (auto& c : type)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
              _reply(res, RestaurantService(app.store).pending(type));
            });
  // Pairs a path with the service method that handles it; the six actions share one handler
  // because they all take a payload and return an object.
  struct Action {
    const char* path;
    Json (RestaurantService::*fn)(const Json&);
  };
  const Action actions[] = {{"api/order/save-open", &RestaurantService::save_open},
                            {"api/order/kot", &RestaurantService::kot},
                            {"api/order/preprint", &RestaurantService::preprint},
                            {"api/order/settle", &RestaurantService::settle},
                            {"api/order/cancel", &RestaurantService::cancel},
                            {"api/order/shift-table", &RestaurantService::shift_table}};
  for (const auto& a : actions) {
    // The method pointer is captured by value, because the actions array is gone once this
    // function returns while the handler lives on in the server.
    add_route(server, app, "POST", restaurant_path(a.path), Access::Api,
              [&app, fn = a.fn](Req req, Res res, const Caller&) {
                // The service is made per request, so a change of the fault switch applies from
                // the next action. The GET routes above leave the default, as they never look an
                // order up by reference.
                RestaurantService service(app.store, !app.faults.ignore_client_ref());
                _reply(res, (service.*fn)(json_body(req)));
              });
  }
}

}  // namespace kova::devserver
