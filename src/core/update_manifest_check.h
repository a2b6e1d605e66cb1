#pragma once
// The checks a staged update passes once its signature is known good: the manifest names
// exactly the files this till installs, its version is newer than the running one, and
// every extracted file has the SHA-256 the manifest gives.
#include <string>
#include <vector>

namespace kova {

// Reads UPDATE_MANIFEST_NAME in `files_dir`; throws UpdateError with the operator's
// message on the first check that fails. Returns the update's version.
std::string check_update_manifest(const std::string& files_dir,
                                  const std::vector<std::string>& install_files,
                                  const std::string& running_version);

}  // namespace kova
