#pragma once
// Random identifiers of the till: line ids, client transaction ids, the device id.
#include <string>

namespace kova {

// A random version 4 UUID in its canonical form: 36 lower-case characters with hyphens.
std::string new_uuid();

}  // namespace kova
