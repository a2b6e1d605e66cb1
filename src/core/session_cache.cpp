/*
 * Lets a known user sign in without the server, by keeping a salted password hash, the session and
 * the bootstrap per user in one JSON file. save creates or renews an entry, and save_bootstrap
 * only fills in an existing one, so it has to come after. verify and bootstrap find the entry
 * through any name stored with it. Both writers load the file, change it and replace it under one
 * shared lock; the readers take no lock and work on their own copy.
 */
#include "core/session_cache.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QString>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/clock.h"
#include "core/settings.h"
#include "core/text_file.h"

namespace kova {
namespace {

constexpr int _SALT_BYTES = 16;
constexpr int _HASH_BYTES = 32;

// One lock for all SessionCache objects in the process, so two of them on the same file cannot
// overwrite each other's changes. It does not hold off another process.
std::recursive_mutex& _store_lock() {
  static std::recursive_mutex lock;
  return lock;
}

// Writes lower-case digits, high half first: 175 becomes "af". verify compares hashes as text, so
// the case must stay the same.
std::string _hex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

int _hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty text, an odd length or a character that is not a hex digit gives none, so a damaged salt
// is never used in part.
std::optional<std::vector<unsigned char>> _unhex(const std::string& text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = _hex_digit(text[2 * i]);
    const int lo = _hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return out;
}

// The iteration count is not stored with the entry, so changing PBKDF2_ITERATIONS makes the
// existing hashes stop matching until each user is saved again.
std::optional<std::string> _hash(const std::string& password,
                                 const std::vector<unsigned char>& salt) {
  unsigned char out[_HASH_BYTES];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), SessionCache::PBKDF2_ITERATIONS,
                        EVP_sha256(), _HASH_BYTES, out) != 1) {
    return std::nullopt;
  }
  return _hex(out, _HASH_BYTES);
}

Json _empty_form() {
  return Json{{"version", SessionCache::FORMAT_VERSION}, {"users", Json::object()}};
}

Json _member_or_null(const Json& map, const char* name) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(name);
  return it == map.end() ? Json(nullptr) : *it;
}

// Compared as JSON values, so the number 3 and the text "3" differ, while a member missing on both
// sides counts as equal.
bool _same_tenant(const Json& a, const Json& b) {
  return _member_or_null(a, "main_pos_business_id") == _member_or_null(b, "main_pos_business_id") &&
         _member_or_null(a, "pos_branch_id") == _member_or_null(b, "pos_branch_id");
}

// An entry without a numeric time ranks as the oldest and is among the first to go when there are
// too many users.
double _saved_at(const Json& entry) {
  const Json value = _member_or_null(entry, "saved_at");
  return value.is_number() ? value.get<double>() : 0.0;
}

}  // namespace

SessionCache::SessionCache(std::string folder) {
  if (folder.empty()) folder = config_dir();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  _path = folder + "/" + FILE_NAME;
}

// Goes through QString so that letters beyond ASCII are lowered too; " Anna " and "anna" share one
// key.
std::string SessionCache::name_key(const std::string& username) {
  return QString::fromStdString(username).trimmed().toLower().toStdString();
}

// A missing, broken or differently versioned file reads as an empty form, so callers can rely on
// "users" being an object. The next successful save then replaces that file.
Json SessionCache::_load() const {
  std::ifstream in(_path, std::ios::binary);
  if (!in) return _empty_form();
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json data = Json::parse(text, nullptr, false);
  if (data.is_discarded() || !data.is_object()) return _empty_form();
  const auto version = data.find("version");
  if (version == data.end() || !version->is_number_integer() ||
      version->get<long long>() != FORMAT_VERSION) {
    return _empty_form();
  }
  const auto users = data.find("users");
  if (users == data.end() || !users->is_object()) return _empty_form();
  return data;
}

bool SessionCache::_store(const Json& data) const {
  if (!write_file_atomically(_path, data.dump(2), true)) return false;
  remove_temporary_copies(_path);  // password hashes never linger under another name
  return true;
}

bool SessionCache::save(const std::string& username, const std::string& password,
                        const Json& session) {
  Json copy = session.is_object() ? session : Json::object();
  copy.erase("offline_login");

  const Json server_name = _member_or_null(copy, "username");
  // The server's own spelling of the name wins over the typed one. Typing "Ann" when the session
  // says "ann.k" stores the entry under "ann.k" and keeps both names for later lookups.
  std::string key = server_name.is_string() ? name_key(server_name.get<std::string>()) : "";
  const std::string typed_key = name_key(username);
  if (key.empty()) key = typed_key;
  if (key.empty()) return false;

  // A fresh salt each time, so saving the same password again gives a different hash.
  std::vector<unsigned char> salt(_SALT_BYTES);
  if (RAND_bytes(salt.data(), _SALT_BYTES) != 1) return false;
  const auto hash = _hash(password, salt);
  if (!hash) return false;

  // Taken only after the slow hashing, and held from load to store so that no other writer's
  // change is lost in between.
  std::lock_guard<std::recursive_mutex> guard(_store_lock());
  Json data = _load();
  Json& users = data["users"];
  // A copy, because the entry is replaced below while its names and bootstrap are still wanted.
  const Json old = users.contains(key) ? users[key] : Json::object();

  std::vector<std::string> names;
  if (const Json old_names = _member_or_null(old, "names"); old_names.is_array()) {
    for (const auto& n : old_names) {
      if (n.is_string()) names.push_back(n.get<std::string>());
    }
  }
  names.push_back(key);
  names.push_back(typed_key);
  // The typed name may be empty when the server supplied the key. Sorting comes before unique,
  // which only drops equal neighbours.
  names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  const Json old_session = _member_or_null(old, "session");
  Json bootstrap = nullptr;
  // The bootstrap is carried over only for the same business and branch; otherwise it stays null
  // until save_bootstrap supplies a new one.
  if (old.contains("session") && _same_tenant(old_session, copy)) {
    bootstrap = _member_or_null(old, "bootstrap");
  }
  users[key] = Json{{"names", names},         {"salt", _hex(salt.data(), salt.size())},
                    {"password_hash", *hash}, {"session", copy},
                    {"bootstrap", bootstrap}, {"saved_at", Clock::current().unix_seconds()}};

  if (users.size() > static_cast<size_t>(MAX_USERS)) {
    std::vector<std::pair<std::string, Json>> entries;
    for (auto it = users.begin(); it != users.end(); ++it)
      entries.emplace_back(it.key(), it.value());
    // Newest first, so that cutting the list to MAX_USERS drops the entries saved longest ago.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return _saved_at(a.second) > _saved_at(b.second);
    });
    entries.resize(MAX_USERS);
    Json kept = Json::object();
    for (auto& [name, entry] : entries) kept[name] = std::move(entry);
    users = std::move(kept);
  }
  return _store(data);
}

// Looks for the entry's own key, not its list of names, so an alternative name gives false.
bool SessionCache::save_bootstrap(const std::string& username, const Json& bootstrap) {
  const std::string key = name_key(username);
  if (key.empty() || bootstrap.is_null() || bootstrap.empty()) return false;
  std::lock_guard<std::recursive_mutex> guard(_store_lock());
  Json data = _load();
  Json& users = data["users"];
  const auto it = users.find(key);
  if (it == users.end() || !it->is_object()) return false;
  (*it)["bootstrap"] = bootstrap;
  return _store(data);
}

std::optional<Json> SessionCache::_find(const std::string& username) const {
  const std::string key = name_key(username);
  if (key.empty()) return std::nullopt;
  const Json data = _load();
  for (const auto& entry : data["users"]) {
    const Json names = _member_or_null(entry, "names");
    if (!names.is_array()) continue;
    for (const auto& n : names) {
      if (n.is_string() && n.get<std::string>() == key) return entry;
    }
  }
  return std::nullopt;
}

// An unknown user, a damaged entry and a wrong password all give none, so the caller cannot tell
// them apart.
std::optional<Json> SessionCache::verify(const std::string& username, const std::string& password) {
  const auto entry = _find(username);
  if (!entry) return std::nullopt;
  const Json salt_text = _member_or_null(*entry, "salt");
  const Json stored = _member_or_null(*entry, "password_hash");
  if (!salt_text.is_string() || !stored.is_string()) return std::nullopt;
  const auto salt = _unhex(salt_text.get<std::string>());
  if (!salt) return std::nullopt;
  const auto hash = _hash(password, *salt);
  if (!hash) return std::nullopt;
  const std::string& expected = stored.get_ref<const std::string&>();
  // CRYPTO_memcmp takes the same time wherever the texts differ. It reads one length from both, so
  // the sizes are compared first.
  if (expected.size() != hash->size() ||
      CRYPTO_memcmp(expected.data(), hash->data(), hash->size()) != 0) {
    return std::nullopt;
  }
  const Json session = _member_or_null(*entry, "session");
  // The password has matched by now, so a missing session still counts as success and gives an
  // empty object.
  return session.is_object() ? session : Json::object();
}

std::optional<Json> SessionCache::bootstrap(const std::string& username) const {
  const auto entry = _find(username);
  if (!entry) return std::nullopt;
  const Json value = _member_or_null(*entry, "bootstrap");
  // The null that save leaves for a changed tenant is reported as no bootstrap.
  if (!value.is_object() || value.empty()) return std::nullopt;
  return value;
}

}  // namespace kova
