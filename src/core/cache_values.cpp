/*
 * Picks members out of JSON values and flattens them to text, with null, an empty string or an
 * empty container standing in for input of the wrong shape. Search text passes each part through
 * to_text, which falls back on dump, and then through lower. The functions share no state.
 */
#include "core/cache_values.h"

#include <QString>
#include <cmath>
#include <cstdlib>

#include "rules/num.h"

namespace kova::cache_values {

Json first_of(const Json& row, std::initializer_list<const char*> keys) {
  if (!row.is_object()) return nullptr;
  for (const char* k : keys) {
    auto it = row.find(k);
    // A key that is present but missing by is_missing is passed over, so a later key can still
    // supply the value.
    if (it != row.end() && !is_missing(*it)) return *it;
  }
  return nullptr;
}

std::int64_t to_int(const Json& v) { return _int(v); }

std::string to_text(const Json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  return dump(v);
}

std::string trim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

std::string lower(const std::string& s) {
  return QString::fromStdString(s).toLower().toStdString();
}

std::string lower_ascii(const std::string& s) {
  std::string out = s;
  // Bytes outside A-Z stay as they are, which keeps multi-byte UTF-8 letters whole.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upper_ascii(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Json member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? Json() : *it;
}

Json results(const Json& reply) {
  Json r = member(reply, "results");
  return r.is_array() ? r : Json::array();
}

std::string blob(std::initializer_list<Json> parts) {
  std::string joined;
  bool first = true;
  for (const Json& p : parts) {
    // A null part still gets its space: "Tea", null, "A1" gives "tea  a1" with two spaces.
    if (!first) joined += ' ';
    first = false;
    joined += to_text(p);
  }
  return lower(joined);
}

std::string dump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json parse_object(const std::string& text) {
  if (text.empty()) return Json::object();
  // With exceptions off, broken text comes back as a discarded value.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Json::object();
  return j;
}

}  // namespace kova::cache_values
