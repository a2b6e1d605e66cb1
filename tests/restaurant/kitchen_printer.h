#pragma once
// A receipt printer on a real TCP port of 127.0.0.1: every connection is one slip, kept
// whole once the till closes it. Stopping it refuses connections (the printer is off);
// starting it again listens on the same port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kova::test {

class KitchenPrinter {
 public:
  KitchenPrinter() { start(); }
  ~KitchenPrinter() { stop(); }

  bool start() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(_port);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_fd, 8) != 0) return false;
    socklen_t len = sizeof a;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
    _port = ntohs(a.sin_port);
    _stop = false;
    _thread = std::thread([this] { _serve(); });
    return true;
  }
  void stop() {
    if (!_thread.joinable()) return;
    _stop = true;
    _thread.join();
    ::close(_fd);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(_port); }
  std::vector<std::string> slips() const {
    std::lock_guard<std::mutex> g(_mutex);
    return _slips;
  }
  // Slips whose bytes contain `text`.
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : slips()) n += s.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  void _serve() {
    while (!_stop) {
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(_fd, nullptr, nullptr);
      if (c < 0) continue;
      std::string slip;
      char buf[4096];
      for (;;) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 3000) <= 0) break;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        slip.append(buf, static_cast<std::size_t>(n));
      }
      ::close(c);
      std::lock_guard<std::mutex> g(_mutex);
      _slips.push_back(slip);
    }
  }

  int _fd = -1;
  unsigned short _port = 0;
  std::atomic<bool> _stop{false};
  std::thread _thread;
  mutable std::mutex _mutex;
  std::vector<std::string> _slips;
};

}  // namespace kova::test
