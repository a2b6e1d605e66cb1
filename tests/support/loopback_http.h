#pragma once
// An in-test HTTP server on 127.0.0.1: register routes on `server`, then start(); the
// destructor stops it and joins its thread.
#include <httplib.h>

#include <string>
#include <thread>

namespace kova::test {

class LoopbackHttp {
 public:
  LoopbackHttp() = default;
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;
  ~LoopbackHttp();

  // Binds a free port and serves on a thread of its own; returns once it is listening.
  void start();
  std::string url() const;

  httplib::Server server;

 private:
  std::thread _thread;
  int _port = 0;
};

}  // namespace kova::test
