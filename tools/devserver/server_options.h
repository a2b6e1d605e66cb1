#pragma once
// Command line of kova-devserver.
#include <stdexcept>
#include <string>
#include <vector>

namespace kova::devserver {

struct ServerOptions {
  std::string host = "127.0.0.1";
  bool host_given = false;
  int port = 8000;
  std::string data_dir;  // empty: an in-memory database that is gone at exit
  int seed_products = 5000;
  int seed_customers = 200;
  bool enable_faults = false;
  int session_idle_seconds = 8 * 3600;
  std::string demo_password = "demo";
  bool verbose = false;
};

struct OptionsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws OptionsError with a one-line reason on a bad command line.
ServerOptions parse_server_options(const std::vector<std::string>& args);
bool is_loopback_host(const std::string& host);
std::string usage_text();
// --help: every option with a line each, the seeded users, the control endpoint, an example.
std::string help_text();

}  // namespace kova::devserver
