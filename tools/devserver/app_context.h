#pragma once
// Everything a route needs: the options, the database and the shared registries.
#include <atomic>
#include <functional>

namespace kova::devserver {

struct ServerOptions;
class DevStore;
class SessionRegistry;
class UserDirectory;
class FaultSwitches;

struct AppContext {
  const ServerOptions& options;
  DevStore& store;
  SessionRegistry& sessions;
  const UserDirectory& users;
  FaultSwitches& faults;
  std::atomic<int> port{0};
  std::atomic<int> control_port{0};
  // Closes the main listening socket at once (the "down" fault); set once serving.
  std::function<void()> stop_main;
};

}  // namespace kova::devserver
