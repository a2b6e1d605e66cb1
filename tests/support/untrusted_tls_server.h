#pragma once
// An HTTPS server on 127.0.0.1 whose certificate, made for this test run, nobody vouches
// for: every request is answered with an empty JSON success envelope.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QTemporaryDir;
namespace httplib {
class SSLServer;
}

namespace kova::test {

class UntrustedTlsServer {
 public:
  UntrustedTlsServer();
  ~UntrustedTlsServer();
  UntrustedTlsServer(const UntrustedTlsServer&) = delete;
  UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;

  // False when no certificate could be made here (no openssl command): skip the test.
  bool ok() const { return _port != 0; }
  // "https://127.0.0.1:PORT"
  std::string url() const { return "https://127.0.0.1:" + std::to_string(_port); }
  // Requests that got past the TLS handshake.
  int answered() const;

 private:
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<httplib::SSLServer> _server;
  std::thread _thread;
  int _port = 0;
  std::shared_ptr<std::atomic<int>> _answered = std::make_shared<std::atomic<int>>(0);
};

}  // namespace kova::test
