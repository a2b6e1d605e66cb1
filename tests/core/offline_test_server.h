#pragma once
// The demo sales server with its fault switches, for the outbox tests: a signed-in client,
// sales that add up the way the server checks them, and the control endpoint (reached on
// its own port, which stays up while the main port is down).
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "api/http_transport.h"
#include "rules/json.h"
#include "support/devserver_process.h"

namespace kova::test {

class OfflineTestServer {
 public:
  explicit OfflineTestServer(int seed_products = 20);

  const std::string& url() const { return _server.url(); }
  DevServer& process() { return _server; }

  // A client signed in as the demo user; a short read time-out makes delays cheap.
  std::unique_ptr<ApiClient> client(double request_timeout = 1.0, double connect_timeout = 1.0);

  // Stops the server process and starts it again on the same port with the same data.
  void restart();
  // POST one switch object to the control endpoint; returns its reply.
  Json control(const Json& command);
  // Every invoice the server ever saved.
  Json invoices();

  // A cash sale of one or two catalogue lines whose figures match the server's pricing.
  Json sale(int n) const;

 private:
  void _find_control_port();
  Json _send(const std::string& method, const std::string& path, const Json& body);

  DevServer _server;
  HttpTransport _transport;
  int _control_port = 0;
  std::vector<Json> _products;
};

}  // namespace kova::test
