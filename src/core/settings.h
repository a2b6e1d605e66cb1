#pragma once
// The till's machine-level options, kept in settings.json in the per-user configuration
// folder. No lock: every user loads its own copy; the last save wins.
#include <string>

#include "rules/json.h"

namespace kova {

inline constexpr const char* APP_NAME = "KOVA Desktop";
inline constexpr const char* ORG_NAME = "Orvane Software";
inline constexpr const char* DEFAULT_SERVER_URL = "http://127.0.0.1:8000";
inline constexpr int MAX_RECENT_SERVERS = 8;

// KOVADesktop under APPDATA (Windows) or XDG_CONFIG_HOME / ~/.config; created on every call,
// open to this user only.
std::string config_dir();
// Takes every other user's access away from config_dir() and everything in it (files an
// earlier version left readable by all); start-up runs it once.
void make_config_private();
// settings.json inside config_dir().
std::string config_path();
// A file name inside config_dir().
std::string config_file(const std::string& name);

// Every default, in the order the file is written.
const Json& DEFAULT_SETTINGS();

std::string normalise_server_url(const std::string& raw);

class Settings {
 public:
  Settings();
  explicit Settings(const Json& data);

  static Settings load();
  bool save() const;

  // Stored value, or the key's default; null for unknown keys.
  Json operator[](const std::string& key) const;
  Json& operator[](const std::string& key) { return _data[key]; }
  Json get(const std::string& key, const Json& fallback = nullptr) const;
  // Lenient typed readers over get(): a wrong type gives the key's default or `fallback`.
  std::string get_string(const std::string& key, const std::string& fallback = "") const;
  bool get_bool(const std::string& key, bool fallback = false) const;
  long long get_int(const std::string& key, long long fallback = 0) const;
  Json as_dict() const { return _data; }

  std::string server_url() const;
  std::string set_server_url(const std::string& raw);
  std::vector<std::string> recent_servers() const;

  std::string device_id();
  std::string hostname();

 private:
  Json _data;
};

}  // namespace kova
