#pragma once
// The record of recent sign-ins (offline_session.json) that lets a known operator open
// the till while the server cannot be reached: per person the last online session map,
// the last bootstrap and a salted PBKDF2-HMAC-SHA256 hash of the password (never the
// password itself). At most MAX_USERS people, the most recently saved.
// Thread-safe: one process-wide re-entrant lock serialises every read-modify-write;
// reads take no lock and rely on the file being replaced atomically.
#include <optional>
#include <string>

#include "api/offline_login_store.h"
#include "rules/json.h"

namespace kova {

class SessionCache : public OfflineLoginStore {
 public:
  static constexpr int FORMAT_VERSION = 2;
  static constexpr int PBKDF2_ITERATIONS = 200000;
  static constexpr int MAX_USERS = 10;
  static constexpr const char* FILE_NAME = "offline_session.json";

  // Binds to offline_session.json in `folder`, or in config_dir() when empty.
  explicit SessionCache(std::string folder = "");

  const std::string& path() const { return _path; }

  bool save(const std::string& username, const std::string& password, const Json& session) override;
  bool save_bootstrap(const std::string& username, const Json& bootstrap);
  std::optional<Json> verify(const std::string& username, const std::string& password) override;
  std::optional<Json> bootstrap(const std::string& username) const;

  // A user name trimmed and lower-cased; the key under which people are stored.
  static std::string name_key(const std::string& username);

 private:
  Json _load() const;
  bool _store(const Json& data) const;
  std::optional<Json> _find(const std::string& username) const;

  std::string _path;
};

}  // namespace kova
