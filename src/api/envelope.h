#pragma once
// The desktop API's reply envelope: {"ok": true, "data": ...} or {"ok": false, "code",
// "error", ...}.
#include <string>

#include "rules/json.h"

namespace kova {

// The envelope's `data` (an empty object when missing or null) for a reply with
// `status` and body `text`; every failure is thrown as the matching error of api/errors.h
// (a redirect means the session expired; a body that is not a JSON object is a bad reply).
Json unwrap_envelope(int status, const std::string& text);

}  // namespace kova
