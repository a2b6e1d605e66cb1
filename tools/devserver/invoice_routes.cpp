// Invoices and parked invoices of the desktop API.
#include <httplib.h>

#include "app_context.h"
#include "catalogue_queries.h"
#include "http_util.h"
#include "invoice_service.h"
#include "parked_invoices.h"
#include "route_table.h"
#include "routes.h"

namespace kova::devserver {
namespace {

// Usable only in routes whose pattern has the number as its first capture group. That pattern
// admits 1 to 15 digits, so stoll neither fails to parse nor overflows.
std::int64_t _segment(const httplib::Request& req) { return std::stoll(req.matches[1].str()); }

}  // namespace

// The handlers capture app by reference, so it must outlive the server. Each one builds a
// short-lived service over the shared store, and refusals travel as exceptions out of the handler.
void add_invoice_routes(httplib::Server& server, AppContext& app) {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  // Digits only, so the numbered routes cannot swallow words such as "list" or "next-no".
  const std::string N = "(\\d{1,15})";
  add_route(server, app, "GET", api_path("invoice/next-no"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              send_ok(res, {{"next_invoice_no",
                             InvoiceService(app.store).next_no(query(req, "tx", "sale"))}});
            });
  add_route(server, app, "POST", api_path("invoice/save"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              send_ok(res, InvoiceService(app.store).save(json_body(req)));
            });
  add_route(server, app, "GET", api_path("invoice/list"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              // A missing or empty limit becomes 50 and a non-numeric one is a 400 before any
              // query runs.
              const int limit = clamp_limit(query_int(req, "limit", 50), 50, 500);
              send_ok(res, InvoiceService(app.store).list(query(req, "tx", "sale"), query(req, "q"),
                                                          limit));
            });
  add_route(server, app, "POST", api_path("invoice/" + N + "/update"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              send_ok(res, InvoiceService(app.store).update(_segment(req), json_body(req)));
            });
  add_route(server, app, "POST", api_path("invoice/" + N + "/delete"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              // The kind of invoice is looked for in the body first, then in the query string, and
              // is "sale" when neither names it. It matters because sales and returns are looked
              // up separately, so the same number can exist in both.
              const Json body = json_body(req);
              send_ok(res, InvoiceService(app.store).remove(
                               _segment(req), member_text(body, "tx", query(req, "tx", "sale"))));
            });
  add_route(server, app, "GET", api_path("invoice/" + N), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              send_ok(res, InvoiceService(app.store).get(_segment(req), query(req, "tx", "sale")));
            });
  add_route(server, app, "GET", api_path("temp"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              send_ok(res, ParkedInvoices(app.store).list(query(req, "tx", "sale")));
            });
  add_route(server, app, "POST", api_path("temp/save"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              send_ok(res, ParkedInvoices(app.store).save(json_body(req)));
            });
  add_route(server, app, "GET", api_path("temp/" + N), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              send_ok(res, ParkedInvoices(app.store).get(_segment(req)));
            });
  add_route(server, app, "POST", api_path("temp/" + N + "/delete"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              // The result is not needed; the call makes a malformed body a 400 before anything is
              // removed.
              json_body(req);
              send_ok(res, ParkedInvoices(app.store).remove(_segment(req)));
            });
}

}  // namespace kova::devserver
