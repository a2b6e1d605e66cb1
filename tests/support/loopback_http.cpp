/*
 * Runs the blocking accept loop on a second thread: the port is bound first so url() can name it,
 * and stop() precedes join() so the loop can end.
 */
#include "support/loopback_http.h"

#include <chrono>

namespace kova::test {

LoopbackHttp::~LoopbackHttp() {
  server.stop();
  if (_thread.joinable()) _thread.join();
}

void LoopbackHttp::start() {
  _port = server.bind_to_any_port("127.0.0.1");
  _thread = std::thread([this] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackHttp::url() const { return "http://127.0.0.1:" + std::to_string(_port); }

}  // namespace kova::test
