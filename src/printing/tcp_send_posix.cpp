// Raw TCP printer ports on POSIX systems.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "printing/tcp_send.h"

namespace kova {
namespace {

// Owns one descriptor and closes it when tcp_send leaves by any of its returns. Copying is deleted
// because two owners would close the same descriptor twice.
class Socket {
 public:
  explicit Socket(int fd) : _fd(fd) {}
  ~Socket() {
    if (_fd >= 0) ::close(_fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return _fd; }

 private:
  int _fd;
};

// Waits until the socket can be written; false on time-out (errno set to ETIMEDOUT).
bool _wait_writable(int fd, int timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  while (true) {
    const int r = ::poll(&p, 1, timeout_ms);
    if (r > 0) return true;
    if (r == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    // A signal restarts the wait with the full timeout_ms, so an interrupted wait can last longer
    // than that.
    if (errno != EINTR) return false;
  }
}

}  // namespace

// The timeout applies to each wait, not to the whole job: with 3000, a printer that pauses two
// seconds between chunks never times out. The name lookup is outside it.
std::string tcp_send(const std::string& host, int port, const std::string& bytes, int timeout_ms) {
  if (port < 0 || port > 65535) return "port must be 0-65535";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int gai = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (gai != 0 || !found) return gai == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(gai);
  const sockaddr_in addr = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);

  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return std::strerror(errno);
  // Non-blocking mode makes connect and send return at once, which leaves the waiting to poll,
  // where the timeout applies.
  const int flags = ::fcntl(s.fd(), F_GETFL, 0);
  ::fcntl(s.fd(), F_SETFL, flags | O_NONBLOCK);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return std::strerror(errno);
    if (!_wait_writable(s.fd(), timeout_ms))
      return errno == ETIMEDOUT ? "timed out" : std::strerror(errno);
    // Writable means only that the connection attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return std::strerror(err);
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a connection closed by the printer into an EPIPE error instead of a
    // SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(s.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!_wait_writable(s.fd(), timeout_ms))
        return errno == ETIMEDOUT ? "timed out" : std::strerror(errno);
      continue;
    }
    return std::strerror(errno);
  }
  return {};
}

}  // namespace kova
