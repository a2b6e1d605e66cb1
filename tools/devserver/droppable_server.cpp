/*
 * Runs each connection's keep-alive loop on one pool thread and lets a handler on that thread
 * suppress its own reply. The loop waits for a request, wraps the socket in a fresh buffered
 * stream and passes it to the library for parsing and handling. The per-thread flag t_drop links
 * the two sides: a handler raises it, later writes on the stream fail, and the loop ends and
 * closes the socket. The flag is lowered before each request and again at the end, so a drop does
 * not carry over to the next one.
 */
#include "droppable_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kova::devserver {
namespace {

thread_local bool t_drop = false;

// The timeout is cut to whole milliseconds: 5 s and 250000 µs become 5250. An interrupted poll
// starts again with the full timeout. True can also mean a hang-up or socket error, which the
// following recv or send then reports.
bool _poll(int sock, short events, time_t sec, time_t usec) {
  pollfd p{sock, events, 0};
  const int ms = static_cast<int>(sec * 1000 + usec / 1000);
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

void _address(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int r = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                     : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) return;
  char buf[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  ip = buf;
}

class _SocketStream : public httplib::Stream {
 public:
  _SocketStream(int sock, time_t rs, time_t ru, time_t ws, time_t wu)
      : _sock(sock), _rs(rs), _ru(ru), _ws(ws), _wu(wu) {}

  bool is_readable() const override { return _pos < _len || _poll(_sock, POLLIN, _rs, _ru); }
  bool is_writable() const override { return !t_drop && _poll(_sock, POLLOUT, _ws, _wu); }

  // Small reads are served from a 4096-byte buffer, so a parser that asks for a few bytes at a
  // time does not pay a system call for each. Buffered bytes must be used up before the socket is
  // read again, or data would arrive out of order.
  ssize_t read(char* ptr, size_t size) override {
    if (_pos < _len) return _take(ptr, size);
    if (!_poll(_sock, POLLIN, _rs, _ru)) return -1;
    if (size < sizeof _buf) {
      const ssize_t n = _recv(_buf, sizeof _buf);
      if (n <= 0) return n;
      _pos = 0;
      _len = static_cast<size_t>(n);
      return _take(ptr, size);
    }
    return _recv(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (t_drop || !is_writable()) return -1;
    for (;;) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
      // default ends the process. The result may be less than size.
      const ssize_t n = ::send(_sock, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    _address(_sock, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    _address(_sock, false, ip, port);
  }
  socket_t socket() const override { return _sock; }

 private:
  ssize_t _recv(char* p, size_t n) {
    for (;;) {
      const ssize_t r = ::recv(_sock, p, n, 0);
      if (r < 0 && errno == EINTR) continue;
      return r;
    }
  }
  ssize_t _take(char* ptr, size_t size) {
    const size_t n = std::min(size, _len - _pos);
    std::memcpy(ptr, _buf + _pos, n);
    _pos += n;
    return static_cast<ssize_t>(n);
  }

  int _sock;
  time_t _rs, _ru, _ws, _wu;
  char _buf[4096];
  size_t _pos = 0;
  size_t _len = 0;
};

class _DroppableServer : public httplib::Server {
 private:
  // Waits for the next request of a kept-alive connection; gives up when the listening
  // socket is closed (server stopping or switched down), so no idle connection outlives it.
  bool _next_request(int sock) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
      // Waiting in slices of 50 ms lets a closed listening socket be noticed soon, not after the
      // whole keep-alive timeout.
      if (_poll(sock, POLLIN, 0, 50000)) return svr_sock_ != INVALID_SOCKET;
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
  }

  bool process_and_close_socket(socket_t sock) override {
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0 && _next_request(sock); --left) {
      _SocketStream strm(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                         write_timeout_usec_);
      t_drop = false;
      bool closed = false;
      ok = process_request(strm, left == 1, closed, nullptr);
      if (!ok || closed || t_drop) break;
    }
    // This pool thread will serve other connections, so the mark must not stay behind.
    t_drop = false;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }
};

}  // namespace

void exclusive_port(httplib::Server& server) {
  // The library's default also sets SO_REUSEPORT, which lets a second server listen on a
  // port already in use and split the requests between two databases. Address reuse
  // alone still allows a quick restart over connections in TIME_WAIT.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

std::unique_ptr<httplib::Server> make_droppable_server(int threads) {
  auto server = std::make_unique<_DroppableServer>();
  exclusive_port(*server);
  // A connection occupies its thread for its whole keep-alive life, so `threads` also limits how
  // many connections are served at once.
  server->new_task_queue = [threads] {
    return new httplib::ThreadPool(static_cast<size_t>(threads));
  };
  return server;
}

// Has to run on the thread that is handling the request; from another thread it would mark that
// thread's own flag and this reply would still go out.
void drop_current_connection() { t_drop = true; }

}  // namespace kova::devserver
