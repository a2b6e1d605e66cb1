/*
 * Hands page and address requests to a borrowed client, which must outlive this object, and gets
 * the bootstrap from a stored function.
 */
#include "printing/client_page_source.h"

#include "api/api_client.h"

namespace kova {

ClientPageSource::ClientPageSource(ApiClient& client, std::function<Json()> bootstrap)
    : _client(client), _bootstrap(std::move(bootstrap)) {}

std::string ClientPageSource::fetch_page(const std::string& path) {
  return _client.fetch_page(path);
}

std::string ClientPageSource::server_url() const { return _client.server_url(); }

// With no function set, callers get an empty object instead of std::bad_function_call.
Json ClientPageSource::bootstrap() { return _bootstrap ? _bootstrap() : Json::object(); }

}  // namespace kova
