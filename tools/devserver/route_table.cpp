/*
 * Wraps each route handler in the shared request checks before it is registered with the HTTP
 * server. A request first passes the CSRF comparison if its method can change data, then the
 * session lookup, and only then reaches the handler with its Caller. Failures anywhere on that
 * path are thrown and turned into an error reply in one place, so handlers need not catch them.
 */
#include "route_table.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <cstdio>

#include "app_context.h"
#include "http_util.h"
#include "server_options.h"

namespace kova::devserver {
namespace {

bool _safe_method(const std::string& m) { return m == "GET" || m == "HEAD" || m == "OPTIONS"; }

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
// sides. Its running time does not depend on where the contents differ.
bool _same(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Percent-encodes byte by byte and leaves slashes readable, so a space becomes %20. The buffer
// holds the percent sign, two hex digits and the terminator; unsigned char keeps bytes above 127
// from printing as negative numbers.
std::string _url_encode(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

std::string api_path(const std::string& path) { return "/sales/desktop-api/v1/" + path + "/?"; }
std::string restaurant_path(const std::string& path) { return "/restaurant/sales/" + path + "/?"; }

void add_route(httplib::Server& server, AppContext& app, const std::string& method,
               const std::string& pattern, Access access, RouteHandler handler) {
  // The wrapper keeps a reference to app, which must therefore outlive the server's routes.
  auto wrapped = [&app, access, handler = std::move(handler)](const httplib::Request& req,
                                                              httplib::Response& res) {
    try {
      const auto jar = cookies(req);
      if (!_safe_method(req.method)) {
        const auto it = jar.find(CSRF_COOKIE);
        const std::string header = req.get_header_value("X-CSRFToken");
        // The empty cookie is refused explicitly: a missing header reads as empty text and would
        // otherwise equal it.
        if (it == jar.end() || it->second.empty() || !_same(it->second, header)) {
          throw HttpError(403, "csrf_failed", "CSRF verification failed. Request aborted.");
        }
      }
      Caller caller;
      const auto sid = jar.find(SESSION_COOKIE);
      // The session is looked up for public routes too, so their handlers may receive a Caller
      // with or without one.
      if (sid != jar.end()) caller.session = app.sessions.touch(sid->second);
      if (!caller.session && access == Access::Api) {
        throw HttpError(401, "not_authenticated",
                        "Authentication credentials were not provided or have expired.");
      }
      if (!caller.session && access == Access::Page) {
        res.status = 302;
        res.set_header("Location", "/accounts/login/?next=" + _url_encode(req.path));
        res.set_content("", "text/html");
        return;
      }
      handler(req, res, caller);
    } catch (const HttpError& e) {
      send_error(res, e.status, e.code, e.what(), e.extra);
    } catch (const std::exception& e) {
      if (app.options.verbose)
        std::fprintf(stderr, "kova-devserver: %s %s failed: %s\n", req.method.c_str(),
                     req.path.c_str(), e.what());
      send_error(res, 500, "internal_error", std::string("The server failed: ") + e.what());
    }
  };
  // Any method other than GET is registered as POST.
  if (method == "GET") {
    server.Get(pattern, wrapped);
  } else {
    server.Post(pattern, wrapped);
  }
}

}  // namespace kova::devserver
