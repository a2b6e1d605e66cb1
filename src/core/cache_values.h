#pragma once
// Lenient readers the cache uses to turn server rows into column values.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "rules/json.h"

namespace kova::cache_values {

// A member of an object; null when `obj` is not an object or has no such member.
Json member(const Json& obj, const char* key);
// The "results" list of a server reply; an empty list when it has none.
Json results(const Json& reply);
// The first member of `row` among `keys` that is given (is_missing); null when none is.
Json first_of(const Json& row, std::initializer_list<const char*> keys);
// An integer from a number, a numeric text (blanks and thousands commas allowed) or a
// boolean; anything else is 0.
std::int64_t to_int(const Json& v);
// Text as is; numbers and booleans written out; null or missing as "".
std::string to_text(const Json& v);
std::string trim(const std::string& s);
// Full Unicode lower-casing.
std::string lower(const std::string& s);
// Lower-cases A-Z only, as SQLite's lower() does.
std::string lower_ascii(const std::string& s);
std::string upper_ascii(const std::string& s);
// Search text: the parts joined with one space, lower-cased.
std::string blob(std::initializer_list<Json> parts);
// A JSON writer that never throws (invalid UTF-8 is replaced).
std::string dump(const Json& v);
// An object from stored text; empty, missing or broken text gives an empty object.
Json parse_object(const std::string& text);

}  // namespace kova::cache_values
