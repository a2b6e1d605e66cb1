#pragma once
// The till's lenient readers of one member of a server record, a cache row or a stored
// payload: a missing member, a record that is not a map or a value of the wrong kind gives
// the reader's default, never an exception.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "rules/json.h"

namespace kova {

// The member `key` of `row`; null when `row` is not a map or has no such member.
const Json& member_of(const Json& row, const char* key);
// The member when it is a map, else an empty map.
const Json& object_member(const Json& row, const char* key);
// The member when it is present and not null, else `fallback`.
Json member_or(const Json& row, const char* key, const Json& fallback);

// The member as text: text exactly as it is, a whole number written out, anything else "".
std::string text_member(const Json& row, const char* key);
// The same without surrounding white space (names, references, statuses typed by people).
std::string trimmed_member(const Json& row, const char* key);
// The first of `keys` whose trimmed text is not empty; "" when none is.
std::string first_text(const Json& row, std::initializer_list<const char*> keys);

// The member as a whole number by the till's number rule; 0 when missing or unreadable.
std::int64_t int_member(const Json& row, const char* key);
// The member of the first of `keys` that is set (not null, false, 0, "" or empty) as a
// whole number; 0 when none is.
std::int64_t first_int(const Json& row, std::initializer_list<const char*> keys);
// The member as a number by the till's number rule; 0 when missing or unreadable.
double num_member(const Json& row, const char* key);

}  // namespace kova
