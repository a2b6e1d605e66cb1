/*
 * Reads loosely typed records: a lookup that cannot succeed gives null, which the text conversion
 * turns into an empty string.
 */
#include "core/row_fields.h"

#include "rules/number_format.h"

namespace kova::row_fields {

const Json& field(const Json& map, const char* key) {
  // Returned by reference, so it must outlive the call.
  static const Json NONE;
  if (!map.is_object()) return NONE;
  auto it = map.find(key);
  return it == map.end() ? NONE : *it;
}

std::string text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  if (value.is_number_float()) return format_shortest(value.get<double>());
  return value.dump();
}

}  // namespace kova::row_fields
