#pragma once
// Takes the required files out of an update archive: every member's checksum is tested
// first, members are found by their base name whatever folders the archive holds (the
// first of a name wins), and each file is written flat under its own name into the
// target folder, so no member name can place a file anywhere else.
#include <string>
#include <vector>

namespace kova {

// Throws UpdateError with the operator's message.
void extract_update_files(const std::string& zip_path, const std::string& dest_dir,
                          const std::vector<std::string>& required);

}  // namespace kova
