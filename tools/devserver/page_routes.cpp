// Invoice template pages, their style sheet, and the login page they redirect to.
#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "app_context.h"
#include "catalogue_seed.h"
#include "http_util.h"
#include "invoice_service.h"
#include "route_table.h"
#include "routes.h"
#include "template_pages.h"

namespace kova::devserver {
namespace {

// Renders one saved invoice as HTML. The three captures come from the route's pattern: template,
// invoice number, then sale or return. Template and kind are checked before the store is asked, so
// a wrong address costs no lookup.
void _invoice_page(AppContext& app, const httplib::Request& req, httplib::Response& res) {
  std::string name = req.matches[1].str();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const std::string suffix = req.matches[3].str();
  if (!is_known_template(name)) return send_html(res, 404, "<h1>Unknown invoice template</h1>");
  if (suffix != "sale" && suffix != "return")
    return send_html(res, 404, "<h1>No such invoice</h1>");
  try {
    // The route admits at most 15 digits, which fit in a long long, so the conversion cannot
    // overflow or meet a letter.
    const Json sale = InvoiceService(app.store).get(std::stoll(req.matches[2].str()), suffix);
    send_html(res, 200, render_invoice_page(name, sale, demo_shop()));
  } catch (const HttpError& e) {
    // A refusal by the store keeps its status but is shown as a page. The message is escaped so
    // that characters such as < appear as text.
    send_html(res, e.status,
              "<!DOCTYPE html><html><body><h1>" + html_escape(e.what()) + "</h1></body></html>");
  }
}

}  // namespace

void add_page_routes(httplib::Server& server, AppContext& app) {
  add_route(server, app, "GET",
            "/invoices/invoice-templates/([A-Za-z0-9_]{1,20})/(\\d{1,15})/([a-z]+)/?", Access::Page,
            [&app](const httplib::Request& req, httplib::Response& res, const Caller&) {
              _invoice_page(app, req, res);
            });
  // The optional prefix lets one handler answer both /static/invoice.css and the same path beneath
  // an invoice page. Its group does not capture, since the handler needs none of those parts.
  add_route(server, app, "GET",
            "/(?:invoices/invoice-templates/[^/]+/\\d+/[a-z]+/)?static/invoice\\.css",
            Access::Public, [](const httplib::Request&, httplib::Response& res, const Caller&) {
              res.set_content(invoice_stylesheet(), "text/css");
            });
  // Must stay public: a login page that itself asked for a login would redirect to itself.
  add_route(server, app, "GET", "/accounts/login/?", Access::Public,
            [](const httplib::Request& req, httplib::Response& res, const Caller&) {
              send_html(res, 200, login_page(query(req, "next", "/")));
            });
}

}  // namespace kova::devserver
