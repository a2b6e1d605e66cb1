#pragma once
// A receipt printer on 127.0.0.1 for tests: accepts one connection and keeps every byte
// until the peer closes; or listens without ever accepting or reading.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>

#include "support/loopback_port.h"

namespace kova::test {

class LoopbackPrinter {
 public:
  // `reads`: false gives a port that accepts connections into its backlog but never reads.
  explicit LoopbackPrinter(bool reads = true) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (!reads) {
      int small = 4096;
      ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    ::listen(_fd, 4);
    socklen_t len = sizeof addr;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    if (reads) {
      _received = std::async(std::launch::async, [fd = _fd] {
        std::string data;
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) return data;
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(c, buf, sizeof buf, 0)) > 0)
          data.append(buf, static_cast<std::size_t>(n));
        ::close(c);
        return data;
      });
    }
  }
  ~LoopbackPrinter() {
    ::shutdown(_fd, SHUT_RDWR);
    ::close(_fd);
  }
  int port() const { return _port; }
  std::string address() const { return "127.0.0.1:" + std::to_string(_port); }
  // Every byte of the one connection (waits for the sender to close, at most 10 s).
  std::string received() {
    if (_received.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return "<nothing arrived>";
    return _received.get();
  }

 private:
  int _fd = -1;
  int _port = 0;
  std::future<std::string> _received;
};

}  // namespace kova::test
