/*
 * Reads single members of loosely shaped JSON without throwing on a missing key or a non-map.
 * Every reader goes through member_of(), which turns both cases into null, and then applies its
 * own default.
 */
#include "core/json_members.h"

#include "rules/num.h"
#include "rules/text.h"

namespace kova {

// Returns a reference into the row or to a static null, so the row must outlive the result.
const Json& member_of(const Json& row, const char* key) {
  static const Json NONE;
  if (!row.is_object()) return NONE;
  const auto it = row.find(key);
  return it == row.end() ? NONE : *it;
}

const Json& object_member(const Json& row, const char* key) {
  static const Json EMPTY = Json::object();
  const Json& v = member_of(row, key);
  return v.is_object() ? v : EMPTY;
}

Json member_or(const Json& row, const char* key, const Json& fallback) {
  const Json& v = member_of(row, key);
  return v.is_null() ? fallback : v;
}

std::string text_member(const Json& row, const char* key) {
  const Json& v = member_of(row, key);
  if (v.is_string()) return v.get<std::string>();
  // Fractions, booleans, lists and maps fall through to "".
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return "";
}

std::string trimmed_member(const Json& row, const char* key) { return trim(text_member(row, key)); }

std::string first_text(const Json& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    std::string v = trimmed_member(row, key);
    if (!v.empty()) return v;
  }
  return "";
}

std::int64_t int_member(const Json& row, const char* key) { return _int(member_of(row, key)); }

std::int64_t first_int(const Json& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Json& v = member_of(row, key);
    // The first member that is set decides, even if it cannot be read as a number; later keys are
    // then not tried.
    if (!_is_blank(v)) return _int(v);
  }
  return 0;
}

double num_member(const Json& row, const char* key) { return _num(member_of(row, key)); }

}  // namespace kova
