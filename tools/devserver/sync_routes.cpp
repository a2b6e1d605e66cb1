// Catalogue sync: cursor paging over products and customers, the fingerprint, categories,
// bookers and areas, restaurant tables. A cursor is the last id of the previous page.
#include <httplib.h>

#include "app_context.h"
#include "catalogue_queries.h"
#include "core/sqlite_db.h"
#include "dev_store.h"
#include "http_util.h"
#include "restaurant_service.h"
#include "route_table.h"
#include "routes.h"

namespace kova::devserver {
namespace {

// Ceiling passed to clamp_limit by the two paged routes. At this size a query asks for 2001 rows,
// one more than it sends.
constexpr int MAX_PAGE = 2000;
// Catalogue pages go out as they are: on loopback, packing half a megabyte costs the server
// more than sending it. (The HTTP library packs only bodies labelled exactly
// "application/json"; the charset label keeps these as written.)
constexpr const char* PAGE_CONTENT_TYPE = "application/json; charset=utf-8";

// Builds one page from a query that selects the id and then the JSON payload, in id order. Its
// placeholders must come in the order since (only when given), cursor, limit, because they are
// bound by position.
Json _page(SqliteDb& db, const std::string& sql_head, const std::string* since, std::int64_t cursor,
           int limit) {
  SqliteStmt st = db.prepare(sql_head);
  // With since the positions are 1, 2 and 3; without it the cursor moves up to 1 and the limit to
  // 2.
  int k = 1;
  if (since) st.bind(k++, *since);
  st.bind(k++, cursor);
  // The extra row is never sent; it only shows that another page follows. With limit 2 and valid
  // rows 4, 7 and 9, rows 4 and 7 are sent, row 9 sets more, and next_cursor is 7.
  st.bind(k, limit + 1);
  Json results = Json::array();
  std::int64_t last = cursor;
  bool more = false;
  while (st.step()) {
    if (static_cast<int>(results.size()) == limit) {
      more = true;
      break;
    }
    last = st.int64(0);
    // With exceptions turned off, text that is not JSON gives a discarded value instead of
    // throwing.
    Json row = Json::parse(st.text(1), nullptr, false);
    if (!row.is_discarded()) results.push_back(std::move(row));
  }
  // next_cursor is 0 on the last page. Since 0 is also the starting cursor, a client must stop on
  // "done" and not follow the number.
  return {{"results", results},
          {"next_cursor", more ? last : 0},
          {"done", !more},
          {"count", results.size()}};
}

// The product page written straight from the stored rows' text (each checked to be JSON)
// instead of parsing and writing every row again: the same body, several times faster.
void _send_product_page(httplib::Response& res, SqliteDb& db, std::int64_t cursor, int limit) {
  // Uses the same extra row and the same cursor rule as _page, so a change to paging has to be
  // made in both.
  SqliteStmt st = db.prepare(
      "SELECT prod_id, payload FROM products WHERE prod_id > ? ORDER BY prod_id LIMIT ?");
  st.bind(1, cursor).bind(2, limit + 1);
  std::string rows;
  // Reserves room up front so that appending rows seldom has to move the growing string; at the
  // largest page this is 2.4 million bytes. A longer page still fits, because the string grows as
  // needed.
  rows.reserve(static_cast<size_t>(limit) * 1200);
  std::int64_t last = cursor;
  int count = 0;
  bool more = false;
  while (st.step()) {
    if (count == limit) {
      more = true;
      break;
    }
    last = st.int64(0);
    const std::string payload = st.text(1);
    if (!Json::accept(payload)) continue;
    // The comma goes before every row but the first written one, so count and not the row's
    // position decides.
    if (count > 0) rows += ',';
    rows += payload;
    ++count;
  }
  res.status = 200;
  // This repeats by hand the envelope with "ok" and "data" and the members that _page builds, so a
  // new member there has to be added here too.
  res.set_content("{\"ok\":true,\"data\":{\"results\":[" + rows + "],\"next_cursor\":" +
                      std::to_string(more ? last : 0) + ",\"done\":" + (more ? "false" : "true") +
                      ",\"count\":" + std::to_string(count) + "}}",
                  PAGE_CONTENT_TYPE);
}

// A small summary a client can compare with its last one. An aggregate without GROUP BY gives one
// row even for an empty table, so the columns are read after a single step; COALESCE turns the
// NULL maximum into 0 or an empty string.
Json _fingerprint(SqliteDb& db) {
  SqliteStmt p = db.prepare("SELECT COUNT(*), COALESCE(MAX(prod_id), 0) FROM products");
  p.step();
  SqliteStmt c = db.prepare("SELECT COUNT(*), COALESCE(MAX(updated_at), '') FROM customers");
  c.step();
  return {{"products", {{"count", p.int64(0)}, {"max_id", p.int64(1)}}},
          {"customers", {{"count", c.int64(0)}, {"max_updated", c.text(1)}}}};
}

// Sends the id under both "id" and "t_id"; the query must select the id first and the name second.
Json _rows(SqliteDb& db, const std::string& sql) {
  Json out = Json::array();
  SqliteStmt st = db.prepare(sql);
  while (st.step())
    out.push_back({{"id", st.int64(0)}, {"t_id", st.int64(0)}, {"name", st.text(1)}});
  return out;
}

}  // namespace

// Handlers that query the database directly take the store lock first and hold it until the answer
// is built. They keep a reference to app, which must outlive the server.
void add_sync_routes(httplib::Server& server, AppContext& app) {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  add_route(server, app, "GET", api_path("sync/fingerprint"), Access::Api,
            [&app](Req, Res res, const Caller&) {
              auto guard = app.store.lock();
              send_ok(res, _fingerprint(app.store.db()));
            });
  add_route(server, app, "GET", api_path("sync/products"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              // The parameters are read before the lock is taken, so the lock covers only the
              // database work and building the answer.
              const std::int64_t cursor = query_int(req, "cursor", 0);
              const int limit = clamp_limit(query_int(req, "limit", 500), 500, MAX_PAGE);
              auto guard = app.store.lock();
              _send_product_page(res, app.store.db(), cursor, limit);
            });
  add_route(
      server, app, "GET", api_path("sync/customers"), Access::Api,
      [&app](Req req, Res res, const Caller&) {
        const std::int64_t cursor = query_int(req, "cursor", 0);
        const int limit = clamp_limit(query_int(req, "limit", 500), 500, MAX_PAGE);
        const std::string since = query(req, "since");
        auto guard = app.store.lock();
        // An empty since lists all customers; otherwise only those changed strictly after it.
        if (since.empty()) {
          send_ok(res,
                  _page(app.store.db(),
                        "SELECT t_id, payload FROM customers WHERE t_id > ? ORDER BY t_id LIMIT ?",
                        nullptr, cursor, limit));
        } else {
          // The cursor holds only an id, so a client must repeat the same since with every page;
          // otherwise later pages would come from a different set of rows.
          send_ok(res, _page(app.store.db(),
                             "SELECT t_id, payload FROM customers WHERE updated_at > ? AND t_id > "
                             "? ORDER BY t_id LIMIT ?",
                             &since, cursor, limit));
        }
      });
  add_route(server, app, "GET", api_path("sync/categories"), Access::Api,
            [&app](Req, Res res, const Caller&) {
              auto guard = app.store.lock();
              Json rows = Json::array();
              // Declared after the guard, so the statement is destroyed before the lock is
              // released.
              SqliteStmt st =
                  app.store.db().prepare("SELECT t_id, name FROM categories ORDER BY t_id");
              while (st.step()) {
                // Both values go out under two names each: the id as "t_id" and "id", the name as
                // "cat_name" and "name".
                rows.push_back({{"t_id", st.int64(0)},
                                {"id", st.int64(0)},
                                {"cat_name", st.text(1)},
                                {"name", st.text(1)}});
              }
              send_ok(res, {{"results", rows}});
            });
  add_route(
      server, app, "GET", api_path("sync/lists"), Access::Api, [&app](Req, Res res, const Caller&) {
        auto guard = app.store.lock();
        send_ok(
            res,
            {{"order_bookers", _rows(app.store.db(), "SELECT id, name FROM bookers ORDER BY id")},
             {"sale_areas", _rows(app.store.db(), "SELECT id, name FROM areas ORDER BY id")}});
      });
  add_route(server, app, "GET", api_path("sync/restaurant-tables"), Access::Api,
            [&app](Req, Res res, const Caller&) {
              // No guard is taken here; the store itself is handed to RestaurantService.
              send_ok(res, {{"results", RestaurantService(app.store).tables()}});
            });
}

}  // namespace kova::devserver
