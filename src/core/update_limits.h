#pragma once
// How large an update may be, from the settings file: "update_max_download_mb" bounds the
// archive, "update_max_extracted_mb" what it unpacks to. Neither is written by the till;
// a missing, non-numeric or non-positive value means the default.
#include "core/update_archive.h"
#include "core/update_download.h"

namespace kova {

class Settings;

inline constexpr const char* UPDATE_MAX_DOWNLOAD_KEY = "update_max_download_mb";
inline constexpr const char* UPDATE_MAX_EXTRACTED_KEY = "update_max_extracted_mb";

struct UpdateLimits {
  long long max_download_bytes = DEFAULT_UPDATE_MAX_DOWNLOAD_BYTES;
  long long max_extracted_bytes = DEFAULT_UPDATE_MAX_EXTRACTED_BYTES;
};

UpdateLimits update_limits(const Settings& settings);

}  // namespace kova
