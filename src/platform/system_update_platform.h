#pragma once
// This system's self-update facilities: Authenticode and a batch script on Windows; an
// Ed25519 signature shipped in the archive and a POSIX sh script elsewhere.
#include <memory>

#include "core/update_platform.h"

namespace kova {

std::shared_ptr<UpdatePlatform> make_system_update_platform();

}  // namespace kova
