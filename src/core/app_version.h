#pragma once
// The version of this build, as the update manifest writes versions ("0.1.0").

namespace kova {

const char* app_version();

}  // namespace kova
