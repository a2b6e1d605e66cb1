#pragma once
// Takes the required files out of an update archive: every member's checksum is tested
// first, members are found by their base name whatever folders the archive holds (the
// first of a name wins), and each file is written flat under its own name into the
// target folder, so no member name can place a file anywhere else. What the members unpack
// to is bounded while they are read, whatever sizes the archive claims.
#include <string>
#include <vector>

namespace kova {

inline constexpr long long DEFAULT_UPDATE_MAX_EXTRACTED_BYTES = 512LL * 1024LL * 1024LL;

// Throws UpdateError with the operator's message, also when all the members together unpack
// to more than `max_total_bytes`.
void extract_update_files(const std::string& zip_path, const std::string& dest_dir,
                          const std::vector<std::string>& required,
                          long long max_total_bytes = DEFAULT_UPDATE_MAX_EXTRACTED_BYTES);

}  // namespace kova
