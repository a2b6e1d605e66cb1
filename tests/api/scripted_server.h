#pragma once
// A small HTTP server on 127.0.0.1 for the client's tests: every request is recorded and
// answered by the handler the test installs.
#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_port.h"

namespace kova::test {

struct Recorded {
  std::string method;
  std::string target;                        // path and query as sent
  std::string path;                          // without the query
  std::map<std::string, std::string> query;  // decoded
  std::map<std::string, std::string> headers;
  std::string body;
  int remote_port = 0;  // tells connections apart
  std::string header(const std::string& name) const;
};

class ScriptedServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  ScriptedServer();
  // Serves HTTPS with the given certificate and key files.
  ScriptedServer(const std::string& cert_file, const std::string& key_file);
  ~ScriptedServer();

  std::string url() const {
    return (_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(_port);
  }
  int port() const { return _port; }
  void set_handler(Handler handler);
  std::vector<Recorded> requests() const;
  std::vector<Recorded> requests_to(const std::string& path) const;
  void clear();

  // Replies with a JSON body.
  static void json(httplib::Response& res, int status, const std::string& body);

 private:
  void _serve(const httplib::Request& req, httplib::Response& res);
  void _start();

  std::unique_ptr<httplib::Server> _server;
  bool _tls = false;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _lock;
  Handler _handler;
  std::vector<Recorded> _requests;
};

// Decodes "a=1&b=x%20y" into a map.
std::map<std::string, std::string> decode_form(const std::string& text);

// A loopback listener whose tiny backlog is already full and which never accepts, so a
// new connection hangs in its handshake.
class FullBacklogListener {
 public:
  FullBacklogListener();
  ~FullBacklogListener();
  int port() const { return _port; }

 private:
  int _listener = -1;
  std::vector<int> _fillers;
  int _port = 0;
};

}  // namespace kova::test
