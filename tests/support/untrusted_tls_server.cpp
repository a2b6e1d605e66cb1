/*
 * Makes a key and certificate with openssl in a temporary folder, then answers GET and POST on any
 * path over TLS from a thread of its own. A setup step that fails returns early with _port at 0,
 * which ok() reports, and the destructor allows for a server or thread that was never made.
 */
#include "support/untrusted_tls_server.h"

#include <httplib.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>

namespace kova::test {
UntrustedTlsServer::UntrustedTlsServer() : _dir(std::make_unique<QTemporaryDir>()) {
  const std::string cert = _dir->filePath("cert.pem").toStdString();
  const std::string key = _dir->filePath("key.pem").toStdString();
  // A self-signed certificate for the right address: only its issuer is unknown.
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key + "' -out '" + cert + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return;
  _server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  if (!_server->is_valid()) return;
  // The handler holds its own copy of the shared pointer, so it adds to the same counter that
  // answered() reads.
  auto answer = [count = _answered](const httplib::Request&, httplib::Response& res) {
    ++*count;
    res.set_content(R"({"ok": true, "data": {}})", "application/json");
  };
  _server->Get(".*", answer);
  _server->Post(".*", answer);
  _port = _server->bind_to_any_port("127.0.0.1");
  if (_port <= 0) {
    // A failed bind gives a negative port, which ok() would take for success.
    _port = 0;
    return;
  }
  _thread = std::thread([this] { _server->listen_after_bind(); });
  while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

UntrustedTlsServer::~UntrustedTlsServer() {
  if (_server) _server->stop();
  if (_thread.joinable()) _thread.join();
}

int UntrustedTlsServer::answered() const { return _answered->load(); }

}  // namespace kova::test
