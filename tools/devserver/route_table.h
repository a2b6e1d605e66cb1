#pragma once
// Registers a route behind the checks every page and API call shares: CSRF on unsafe
// methods, the session (401 for API calls, a redirect to the login page for pages), and
// the conversion of a thrown HttpError (or any failure) into an error envelope.
#include <functional>
#include <optional>
#include <string>

#include "session_registry.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kova::devserver {

struct AppContext;

enum class Access { Public, Api, Page };

struct Caller {
  std::optional<Session> session;
};

using RouteHandler =
    std::function<void(const httplib::Request&, httplib::Response&, const Caller&)>;

void add_route(httplib::Server& server, AppContext& app, const std::string& method,
               const std::string& pattern, Access access, RouteHandler handler);

// Regex of a desktop API path: prefix, the path, an optional final slash.
std::string api_path(const std::string& path);
// Regex of a restaurant application path.
std::string restaurant_path(const std::string& path);

constexpr const char* SESSION_COOKIE = "sessionid";
constexpr const char* CSRF_COOKIE = "csrftoken";

}  // namespace kova::devserver
