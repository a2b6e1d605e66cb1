#pragma once
// Small text helpers for building request addresses.
#include <string>

#include "rules/json.h"

namespace kova {

// Percent-encodes everything but unreserved characters (RFC 3986).
std::string url_encode(const std::string& text);
// A JSON value as it travels in a query or form: text as is, numbers in decimal,
// booleans "true"/"false", null empty.
std::string param_text(const Json& value);
// "a=1&b=x" from a JSON object, in member order; empty for anything else.
std::string encode_params(const Json& params);
// The path with leading and trailing "/" removed.
std::string strip_slashes(const std::string& path);
// The server address form the till uses everywhere: trimmed, no trailing "/", and a
// scheme put in front when missing (http:// for local-looking hosts, else https://); a
// scheme in any case counts as present and is kept as typed.
std::string normalised_address(const std::string& raw);

}  // namespace kova
