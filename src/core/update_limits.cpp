#include "core/update_limits.h"

#include "core/settings.h"

namespace kova {
namespace {

// Past this a figure is taken as a typing error, not a wish for a larger bound.
constexpr long long LARGEST_MB = 65536;

long long bytes_of(const Settings& settings, const char* key, long long fallback) {
  const long long mb = settings.get_int(key, 0);
  if (mb <= 0 || mb > LARGEST_MB) return fallback;
  return mb * MEBIBYTE;
}

}  // namespace

UpdateLimits update_limits(const Settings& settings) {
  UpdateLimits limits;
  limits.max_download_bytes =
      bytes_of(settings, UPDATE_MAX_DOWNLOAD_KEY, DEFAULT_UPDATE_MAX_DOWNLOAD_BYTES);
  limits.max_extracted_bytes =
      bytes_of(settings, UPDATE_MAX_EXTRACTED_KEY, DEFAULT_UPDATE_MAX_EXTRACTED_BYTES);
  return limits;
}

}  // namespace kova
