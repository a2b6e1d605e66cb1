// The control endpoint tests use to switch faults and to see every saved invoice.
//
//   GET  /__control__/invoices   every invoice ever saved (always on; loopback callers only)
//   GET  /__control__/orders     every restaurant order (always on; loopback callers only)
//   GET  /__control__/           the current fault switches          (--enable-faults)
//   POST /__control__/           one JSON object of switches         (--enable-faults)
//     {"delay": {"path": "invoice/save", "seconds": 25, "count": 1, "before": false}}
//     {"drop_after_save": 2}                 save the next 2 invoices, then drop the reply
//     {"drop": {"path": "api/order/kot", "count": 1, "only_ok": true}}
//     {"error_pages": {"status": 502, "count": 3, "path": ""}}
//     {"ignore_client_ref": true}            restaurant orders are matched by number only
//     {"expire_sessions": true}
//     {"down": true} / {"down": false}       stop or resume accepting connections
//     {"settings": {"zero_stock_allow": false}}   override tenant settings in the bootstrap
//     {"clear": true}                        forget every delay, drop and error page
// Every reply carries "control_port": a second loopback port that serves these same
// control paths and stays up while the main port is down. SIGUSR1 also brings it back.
#include <httplib.h>

#include <algorithm>
#include <iterator>

#include "app_context.h"
#include "dev_store.h"
#include "fault_switches.h"
#include "http_util.h"
#include "invoice_service.h"
#include "restaurant_service.h"
#include "routes.h"
#include "server_options.h"
#include "session_registry.h"

namespace kova::devserver {
namespace {

bool _loopback_peer(const httplib::Request& req) {
  const std::string& a = req.remote_addr;
  return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

template <typename Fn>
httplib::Server::Handler _guarded(AppContext& app, bool faults_only, Fn fn) {
  return [&app, faults_only, fn](const httplib::Request& req, httplib::Response& res) {
    try {
      if (!_loopback_peer(req))
        throw HttpError(403, "forbidden", "The control endpoint answers loopback callers only.");
      if (faults_only && !app.options.enable_faults) {
        throw not_found("not_found",
                        "Fault switches are off; start the server with --enable-faults.");
      }
      fn(req, res);
    } catch (const HttpError& e) {
      send_error(res, e.status, e.code, e.what(), e.extra);
    } catch (const std::exception& e) {
      send_error(res, 500, "internal_error", e.what());
    }
  };
}

Json _state(AppContext& app) {
  Json s = app.faults.to_json();
  s["control_port"] = app.control_port.load();
  s["port"] = app.port.load();
  s["sessions"] = app.sessions.size();
  return s;
}

}  // namespace

void add_control_routes(httplib::Server& server, AppContext& app) {
  server.Get("/__control__/invoices/?",
             _guarded(app, false, [&app](const httplib::Request&, httplib::Response& res) {
               send_ok(res, {{"invoices", InvoiceService(app.store).everything()}});
             }));
  server.Get("/__control__/orders/?",
             _guarded(app, false, [&app](const httplib::Request&, httplib::Response& res) {
               send_ok(res, {{"orders", RestaurantService(app.store).everything()}});
             }));
  server.Get("/__control__/?",
             _guarded(app, true, [&app](const httplib::Request&, httplib::Response& res) {
               send_ok(res, _state(app));
             }));
  server.Post(
      "/__control__/?",
      _guarded(app, true, [&app](const httplib::Request& req, httplib::Response& res) {
        const Json c = json_body(req);
        // A misspelt switch must not answer ok and switch nothing.
        static const char* const known[] = {"delay",       "drop_after_save", "drop",
                                            "error_pages", "expire_sessions", "down",
                                            "settings",    "clear",           "ignore_client_ref"};
        if (!c.is_object()) throw bad_request("Send one JSON object of switches.");
        for (const auto& item : c.items()) {
          if (std::find_if(std::begin(known), std::end(known),
                           [&](const char* k) { return item.key() == k; }) == std::end(known)) {
            throw bad_request("Unknown switch \"" + item.key() +
                              "\"; the switches are delay, drop_after_save, drop, error_pages, "
                              "expire_sessions, down, settings, ignore_client_ref and clear.");
          }
        }
        app.faults.apply(c);
        if (member_bool(c, "expire_sessions", false)) app.sessions.expire_all();
        if (c.contains("settings")) {
          if (!c["settings"].is_object()) throw bad_request("settings must be an object.");
          app.store.merge_settings(c["settings"]);
        }
        if (c.contains("down")) {
          const bool down = member_bool(c, "down", false);
          app.faults.set_down(down);
          // Close the listening socket before replying, so no request sent after
          // this reply is answered on the main port.
          if (down && app.stop_main) app.stop_main();
        }
        send_ok(res, _state(app));
      }));
}

}  // namespace kova::devserver
