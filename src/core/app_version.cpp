#include "core/app_version.h"

// The build passes the project's version; a file compiled on its own gets the lowest one.
#ifndef KOVA_VERSION
#define KOVA_VERSION "0.0.0"
#endif

namespace kova {

const char* app_version() { return KOVA_VERSION; }

}  // namespace kova
