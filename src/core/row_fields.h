#pragma once
// Lenient reads of one member of an invoice item or product record, shared by the invoice
// document and its rows.
#include <string>

#include "rules/json.h"

namespace kova::row_fields {

// The member `key` of `map`; null when `map` is not an object or has no such member.
const Json& field(const Json& map, const char* key);
// A member as text: text as it is, null as "", a fractional number in its shortest form,
// anything else as JSON.
std::string text_of(const Json& value);

}  // namespace kova::row_fields
