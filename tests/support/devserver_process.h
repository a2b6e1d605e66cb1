#pragma once
// Starts the demo sales server as a child process on a free loopback port with its own
// temporary data folder, and stops it when the object goes away.
#include <memory>
#include <string>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace kova::test {

struct DevServerOptions {
  int seed_products = 200;
  int seed_customers = 40;
  bool enable_faults = false;
  std::vector<std::string> extra_args;
};

class DevServer {
 public:
  explicit DevServer(DevServerOptions options = {});
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // "http://127.0.0.1:PORT"
  const std::string& url() const { return _url; }
  int port() const { return _port; }
  const std::string& data_dir() const;

  // Stops the process (SIGTERM, then SIGKILL after 5 s) and starts it again on the same
  // port with the same data folder.
  void restart();
  void stop();
  bool running() const;

 private:
  void _start(int port);

  DevServerOptions _options;
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<QProcess> _process;
  std::string _data_dir;
  std::string _url;
  int _port = 0;
};

}  // namespace kova::test
