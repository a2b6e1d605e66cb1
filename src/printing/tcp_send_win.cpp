// Raw TCP printer ports on Windows (Winsock).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <system_error>

#include "printing/tcp_send.h"

namespace kova {
namespace {

std::string _error_text(int code) { return std::system_category().message(code); }

// Winsock is started once for the process and left running.
bool _winsock_ready() {
  // The static is initialised once even with several threads calling, and a failed start is
  // remembered too, so later calls return false without trying again.
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

// Closes the handle on every way out of tcp_send; copying is deleted so that no handle is closed
// twice.
class Socket {
 public:
  explicit Socket(SOCKET s) : _s(s) {}
  ~Socket() {
    if (_s != INVALID_SOCKET) ::closesocket(_s);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return _s; }

 private:
  SOCKET _s;
};

// 0 when the socket can be written, WSAETIMEDOUT on time-out, else the error.
int _wait_writable(SOCKET s, int timeout_ms) {
  WSAPOLLFD p{};
  p.fd = s;
  p.events = POLLOUT;
  const int r = ::WSAPoll(&p, 1, timeout_ms);
  if (r > 0) return 0;
  if (r == 0) return WSAETIMEDOUT;
  return ::WSAGetLastError();
}

std::string _wait_error(int code) { return code == WSAETIMEDOUT ? "timed out" : _error_text(code); }

}  // namespace

// Connects, then sends in a loop; each wait for the socket gets the full timeout_ms, so a slow
// printer that keeps accepting bytes is not cut off.
std::string tcp_send(const std::string& host, int port, const std::string& bytes, int timeout_ms) {
  if (port < 0 || port > 65535) return "port must be 0-65535";
  if (!_winsock_ready()) return "the network is not available";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int gai = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  // On Windows getaddrinfo returns Winsock error codes, so the system's message table can describe
  // them.
  if (gai != 0 || !found) return _error_text(gai != 0 ? gai : WSAHOST_NOT_FOUND);
  const sockaddr_in addr = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);

  Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (s.get() == INVALID_SOCKET) return _error_text(::WSAGetLastError());
  u_long non_blocking = 1;
  ::ioctlsocket(s.get(), FIONBIO, &non_blocking);
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = ::WSAGetLastError();
    // On a non-blocking socket WSAEWOULDBLOCK means the connection is still being made; other
    // codes are final.
    if (err != WSAEWOULDBLOCK) return _error_text(err);
    if (const int wait = _wait_writable(s.get(), timeout_ms)) return _wait_error(wait);
    int so_error = 0;
    int len = sizeof so_error;
    ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
    if (so_error != 0) return _error_text(so_error);
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send takes an int length, so one call offers at most 1,048,576 bytes. A job of 2,500,000
    // bytes needs at least three calls, the last offering 402,848 if the others were taken whole.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - sent, 1 << 20));
    const int n = ::send(s.get(), bytes.data() + sent, chunk, 0);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    // The code is read straight after send, before another Winsock call can replace it.
    const int err = ::WSAGetLastError();
    if (n < 0 && err == WSAEWOULDBLOCK) {
      if (const int wait = _wait_writable(s.get(), timeout_ms)) return _wait_error(wait);
      continue;
    }
    return _error_text(err);
  }
  // An empty result means the system accepted every byte for sending, not that the printer has
  // printed them.
  return {};
}

}  // namespace kova
