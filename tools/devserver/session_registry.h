#pragma once
// Signed-in sessions, kept in memory and forgotten after an idle time. Thread-safe: one
// mutex guards the map.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kova::devserver {

struct Session {
  std::string username;
  std::int64_t branch_id = 0;
  std::int64_t sub_tenant_id = 0;
  std::chrono::steady_clock::time_point last_seen;
};

class SessionRegistry {
 public:
  explicit SessionRegistry(int idle_seconds) : _idle(idle_seconds) {}
  std::string create(const Session& s);
  // The live session of a token, its idle time restarted; none when unknown or expired.
  std::optional<Session> touch(const std::string& token);
  void expire_all();
  size_t size() const;

 private:
  mutable std::mutex _mutex;
  std::map<std::string, Session> _sessions;
  std::chrono::seconds _idle;
};

// 32 random bytes as 64 hexadecimal digits.
std::string random_token();

}  // namespace kova::devserver
