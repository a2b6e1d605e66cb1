/*
 * Holds the till's options as one JSON map and turns it into typed values. Loading starts from a
 * copy of the defaults and lays the file's keys over it, so a missing, broken or partial file
 * still gives a full set. Readers check the type of what they find and fall back rather than fail.
 * Changes stay in memory until save() writes the whole map; of the methods here that change it,
 * device_id() alone saves by itself.
 */
#include "core/settings.h"

#include <QDir>
#include <QSysInfo>
#include <algorithm>

#include "api/url_text.h"
#include "core/os_files.h"
#include "core/text_file.h"
#include "core/uuid.h"
#include "rules/num.h"

namespace kova {
namespace {

// Goes through QString, so Unicode spaces are cut as well as ASCII ones.
std::string trimmed(const std::string& s) {
  return QString::fromStdString(s).trimmed().toStdString();
}

}  // namespace

std::string config_dir() {
  const QString base = QString::fromStdString(os::user_config_base());
  const QString dir = QDir(base).filePath("KOVADesktop");
  QDir().mkpath(base);
  (void)os::ensure_private_folder(dir.toStdString());  // a failure shows at the next read or write
  return dir.toStdString();
}

void make_config_private() { os::make_contents_private(config_dir()); }

std::string config_file(const std::string& name) {
  return QDir(QString::fromStdString(config_dir()))
      .filePath(QString::fromStdString(name))
      .toStdString();
}

std::string config_path() { return config_file("settings.json"); }

const Json& DEFAULT_SETTINGS() {
  // Built on the first call and shared from then on; C++ makes this initialisation safe when
  // several threads arrive at once.
  static const Json defaults = [] {
    Json d = Json::object();
    d["server_url"] = DEFAULT_SERVER_URL;
    d["recent_servers"] = Json::array({DEFAULT_SERVER_URL});
    d["username"] = "";
    d["remember_username"] = true;
    d["branch_id"] = 0;
    d["sub_tenant_id"] = 0;
    d["request_timeout"] = 20;
    d["connect_timeout"] = 5;
    d["verify_ssl"] = true;
    d["auto_print"] = true;
    d["autosave_seconds"] = 4;
    d["use_cache"] = true;
    d["trust_cache"] = false;
    d["terminal"] = "";
    d["device_id"] = "";
    d["hostname"] = "";
    d["app_mode"] = "pos";
    d["allow_offline"] = true;
    d["offline_first"] = false;
    d["offline_first_sync"] = "manual";
    d["offline_first_sync_minutes"] = 30;
    d["use_thermal"] = true;
    d["printer_type"] = "windows";
    d["printer_address"] = "";
    d["paper_width"] = 80;
    d["open_cash_drawer"] = true;
    d["settings_passcode"] = "4739";
    return d;
  }();
  return defaults;
}

std::string normalise_server_url(const std::string& raw) { return normalised_address(raw); }

Settings::Settings() : _data(DEFAULT_SETTINGS()) {}

// Keys without a default are kept too, so a later save() writes them back. Types are not checked
// here: "20" stays text until get_int() reads it.
Settings::Settings(const Json& data) : _data(DEFAULT_SETTINGS()) {
  if (data.is_object())
    for (auto it = data.begin(); it != data.end(); ++it) _data[it.key()] = it.value();
}

Settings Settings::load() {
  const std::optional<std::string> text = read_text_file(config_path());
  if (!text) return Settings();
  // With exceptions off, bad JSON gives a discarded value that is not an object, so the next check
  // turns it into plain defaults.
  Json parsed = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return Settings();
  return Settings(parsed);
}

bool Settings::save() const { return write_file_atomically(config_path(), _data.dump(2)); }

Json Settings::operator[](const std::string& key) const {
  if (auto it = _data.find(key); it != _data.end()) return *it;
  if (auto it = DEFAULT_SETTINGS().find(key); it != DEFAULT_SETTINGS().end()) return *it;
  return nullptr;
}

// The fallback is for keys found nowhere; a key stored as null gives null.
Json Settings::get(const std::string& key, const Json& fallback) const {
  if (auto it = _data.find(key); it != _data.end()) return *it;
  if (auto it = DEFAULT_SETTINGS().find(key); it != DEFAULT_SETTINGS().end()) return *it;
  return fallback;
}

// Whole numbers become digits, so a stored 80 reads as "80". Other types give the key's default if
// that is text, else `fallback`.
std::string Settings::get_string(const std::string& key, const std::string& fallback) const {
  const Json v = get(key, fallback);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  const Json d = DEFAULT_SETTINGS().value(key, Json(fallback));
  return d.is_string() ? d.get<std::string>() : fallback;
}

bool Settings::get_bool(const std::string& key, bool fallback) const {
  const Json v = get(key, fallback);
  if (const std::optional<bool> b = read_flag(v)) return *b;
  const Json d = DEFAULT_SETTINGS().value(key, Json(fallback));
  return d.is_boolean() ? d.get<bool>() : fallback;
}

// Fractions are cut towards zero (4.9 gives 4). Text must be a number as a whole: " 30 " gives 30,
// while "30s" falls through to the default.
long long Settings::get_int(const std::string& key, long long fallback) const {
  const Json v = get(key, fallback);
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) return static_cast<long long>(v.get<double>());
  if (v.is_string()) {
    bool ok = false;
    const long long n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  const Json d = DEFAULT_SETTINGS().value(key, Json(fallback));
  return d.is_number_integer() ? d.get<long long>() : fallback;
}

std::string Settings::server_url() const {
  const Json v = (*this)["server_url"];
  return normalise_server_url(v.is_string() ? v.get<std::string>() : std::string());
}

std::string Settings::set_server_url(const std::string& raw) {
  const std::string url = normalise_server_url(raw);
  _data["server_url"] = url;
  // The new address goes first and its older entry is dropped: choosing C from A, B, C stores C,
  // A, B. The limit counts the new entry, so at most seven older ones follow when it is 8.
  Json list = Json::array({url});
  const Json old = _data.value("recent_servers", Json::array());
  if (old.is_array())
    for (const Json& e : old)
      if (!(e.is_string() && e.get<std::string>() == url) && list.size() < MAX_RECENT_SERVERS)
        list.push_back(e);
  _data["recent_servers"] = list;
  return url;
}

std::vector<std::string> Settings::recent_servers() const {
  std::vector<std::string> out;
  const Json list = (*this)["recent_servers"];
  if (list.is_array())
    for (const Json& e : list)
      if (e.is_string()) out.push_back(e.get<std::string>());
  // Adding the default address means the result is never empty, and it can be one longer than the
  // stored list.
  if (std::find(out.begin(), out.end(), DEFAULT_SERVER_URL) == out.end())
    out.push_back(DEFAULT_SERVER_URL);
  return out;
}

// Made on the first call and saved at once so that later starts find the same id. That save also
// writes any other change still pending in the map. A stored value of spaces alone counts as
// missing.
std::string Settings::device_id() {
  const Json v = (*this)["device_id"];
  const std::string stored = v.is_string() ? trimmed(v.get<std::string>()) : std::string();
  if (!stored.empty()) return stored;
  std::string id = new_uuid();
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  _data["device_id"] = id;
  save();
  return id;
}

// A stored name wins over the machine's present one. A name read from the system is put in the map
// only, and lasts beyond this object only if save() is called.
std::string Settings::hostname() {
  const Json v = (*this)["hostname"];
  const std::string stored = v.is_string() ? trimmed(v.get<std::string>()) : std::string();
  if (!stored.empty()) return stored;
  const std::string name = QSysInfo::machineHostName().left(120).toStdString();
  _data["hostname"] = name;
  return name;
}

}  // namespace kova
