#pragma once
// Helpers for core tests that talk to the demo sales server on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/api_client.h"
#include "api/http_transport.h"
#include "rules/json.h"
#include "support/devserver_process.h"

namespace kova::test {

inline std::unique_ptr<ApiClient> signed_in_client(const DevServer& server) {
  auto client = std::make_unique<ApiClient>(server.url(), 2, 10);
  client->login("demo", "demo", 0, 0, false);
  return client;
}

// Switches the demo server's faults (it must run with enable_faults).
inline void switch_faults(const DevServer& server, const Json& command) {
  HttpTransport transport;
  HttpRequest request;
  request.method = "POST";
  request.url = server.url() + "/__control__/";
  request.has_body = true;
  request.body = command.dump();
  request.content_type = "application/json";
  const HttpReply reply = transport.send(request);
  ASSERT_EQ(reply.status, 200) << reply.body;
}

// A loopback address where nothing listens.
inline std::string unreachable_url() { return "http://127.0.0.1:9"; }

}  // namespace kova::test
