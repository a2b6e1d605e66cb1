/*
 * Runs a real HTTP or TLS server on the loopback address and keeps a record of each request it
 * serves, so tests can script replies and then inspect what was sent. Requests pass through _serve
 * on worker threads, which stores the record first and then runs the test's handler or gives a
 * default success. The handler and the records are shared with the test's thread under one lock,
 * and readers get copies. A second class offers a port where new connections hang instead of being
 * refused.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kova::test {
namespace {

// The cast matters because tolower is undefined for negative values, which a plain char can hold.
std::string _lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int _hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A percent sign without two hex digits after it is copied as it is, so malformed input does not
// fail.
std::string _decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && _hex(s[i + 1]) >= 0 && _hex(s[i + 2]) >= 0) {
      // For "%26" this gives 2 * 16 + 6 = 38, the ampersand.
      out.push_back(static_cast<char>(_hex(s[i + 1]) * 16 + _hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

sockaddr_in _loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// After a bind to port 0 the system has picked a port, and this reads it back.
int _bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

}  // namespace

// Names are stored in lower case, so the lookup ignores case. A missing header and an empty one
// both give "".
std::string Recorded::header(const std::string& name) const {
  const auto it = headers.find(_lower(name));
  return it == headers.end() ? "" : it->second;
}

// Splits at the separators before decoding, so an escaped ampersand stays inside its value. A
// repeated name keeps its last value, and a name without an equals sign gets "".
std::map<std::string, std::string> decode_form(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t amp = text.find('&', start);
    if (amp == std::string::npos) amp = text.size();
    const std::string pair = text.substr(start, amp - start);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      if (eq == std::string::npos) {
        out[_decode(pair)] = "";
      } else {
        // Only the first equals sign splits, so "a=b=c" gives a the value "b=c".
        out[_decode(pair.substr(0, eq))] = _decode(pair.substr(eq + 1));
      }
    }
    start = amp + 1;
  }
  return out;
}

ScriptedServer::ScriptedServer() : _server(std::make_unique<httplib::Server>()) { _start(); }

ScriptedServer::ScriptedServer(const std::string& cert_file, const std::string& key_file)
    : _server(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())),
      _tls(true) {
  // Checked before the thread starts, so a bad certificate fails here and leaves nothing running.
  if (!_server->is_valid()) throw std::runtime_error("test TLS server has no usable certificate");
  _start();
}

void ScriptedServer::_start() {
  // With 24 workers, a handler that sleeps does not hold up the other requests.
  _server->new_task_queue = [] { return new httplib::ThreadPool(24); };
  _server->set_keep_alive_timeout(1);
  auto serve = [this](const httplib::Request& req, httplib::Response& res) { _serve(req, res); };
  _server->Get(".*", serve);
  _server->Post(".*", serve);
  _server->Put(".*", serve);
  _server->Delete(".*", serve);
  _server->Options(".*", serve);
  // Bound before the thread starts, so the port is known by the time the constructor returns.
  _port = _server->bind_to_any_port("127.0.0.1");
  if (_port <= 0) throw std::runtime_error("test server could not bind");
  // The wait that follows keeps the constructor from returning before the server runs, so the
  // destructor cannot call stop ahead of it.
  _thread = std::thread([this] { _server->listen_after_bind(); });
  while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ScriptedServer::~ScriptedServer() {
  // This ends the listening call in the thread. Joining first would wait forever.
  _server->stop();
  if (_thread.joinable()) _thread.join();
}

void ScriptedServer::set_handler(Handler handler) {
  std::lock_guard<std::mutex> guard(_lock);
  _handler = std::move(handler);
}

std::vector<Recorded> ScriptedServer::requests() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _requests;
}

std::vector<Recorded> ScriptedServer::requests_to(const std::string& path) const {
  std::vector<Recorded> out;
  // The lock is taken inside requests(). Taking it here too would deadlock, as std::mutex is not
  // recursive.
  for (auto& r : requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void ScriptedServer::clear() {
  std::lock_guard<std::mutex> guard(_lock);
  _requests.clear();
}

void ScriptedServer::json(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

void ScriptedServer::_serve(const httplib::Request& req, httplib::Response& res) {
  Recorded r;
  r.method = req.method;
  r.target = req.target;
  const size_t q = req.target.find('?');
  // Without a question mark q is npos, and substr then takes the whole target.
  r.path = req.target.substr(0, q);
  if (q != std::string::npos) r.query = decode_form(req.target.substr(q + 1));
  for (const auto& [name, value] : req.headers) r.headers[_lower(name)] = value;
  r.body = req.body;
  r.remote_port = req.remote_port;
  Handler handler;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // Stored before the handler runs, so a client that has its answer can count on the record
    // being there.
    _requests.push_back(r);
    // Copied so that it runs outside the lock. A handler may then sleep or read requests() without
    // blocking others or itself.
    handler = _handler;
  }
  if (handler) {
    handler(req, res);
  } else {
    json(res, 200, R"({"ok": true, "data": {}})");
  }
}

// Nothing here calls accept, so finished connections pile up until the queue is full.
FullBacklogListener::FullBacklogListener() {
  _listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = _loopback(0);
  if (::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(_listener, 0) != 0) {
    throw std::runtime_error("backlog listener could not start");
  }
  _port = _bound_port(_listener);
  const sockaddr_in target = _loopback(_port);
  // Fill the accept queue until a connection no longer completes.
  for (int i = 0; i < 16; ++i) {
    // Non-blocking, so connect returns at once and poll can limit the wait to 200 ms.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Kept open until the destructor, because the queue has to stay full while the test runs.
    _fillers.push_back(fd);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 200) == 0) return;  // this one hangs: the queue is full
  }
  throw std::runtime_error("backlog never filled");
}

FullBacklogListener::~FullBacklogListener() {
  for (int fd : _fillers) ::close(fd);
  ::close(_listener);
}

}  // namespace kova::test
