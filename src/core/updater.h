#pragma once
// Self-update: download the archive (https, bounded) into a fresh private work folder, take
// the executable, its manifest and the signed update manifest out of it (bounded), check the
// publisher's signature, then the update manifest: a newer version, and every file with its
// SHA-256. Then hand over to a script that swaps the installed files once the till has
// exited, starts the new version and puts the old files back when it does not start. Every
// failure before the hand-over is an UpdateError and leaves the installation as it was.
#include <memory>
#include <string>
#include <vector>

#include "core/update_archive.h"
#include "core/update_download.h"
#include "core/update_error.h"

namespace kova {

class UpdatePlatform;

inline constexpr const char* UPDATE_URL =
    "https://updates.orvane-software.com/KOVADesktop_update.zip";
inline constexpr const char* MANIFEST_SUFFIX = ".manifest";

// An installed build is an executable named `exe_name` with its manifest beside it, as
// the packaged folder holds them; anything else (a build tree, a debugger) is a
// development run.
bool is_installed_build(const std::string& executable_path, const std::string& exe_name);

// A downloaded, verified and unpacked update.
class Staged {
 public:
  Staged(std::string work_dir, std::string files_dir, std::shared_ptr<UpdatePlatform> platform,
         std::string app_dir);
  const std::string& work_dir() const { return _work_dir; }
  const std::string& files_dir() const { return _files_dir; }
  // Starts the hand-over script and returns; the caller quits the application right after.
  void apply_and_restart() const;
  // Deletes the work folder and everything in it, ignoring errors.
  void discard() const;

 private:
  std::string _work_dir;
  std::string _files_dir;
  std::shared_ptr<UpdatePlatform> _platform;
  std::string _app_dir;
};

class Updater {
 public:
  // Uses `platform`, or the installed one when none is given.
  explicit Updater(std::shared_ptr<UpdatePlatform> platform = nullptr);

  // The version updates must be newer than: this build's, unless a test says otherwise.
  std::string running_version;

  bool is_frozen() const;
  std::string app_dir() const;
  std::string exe_name() const;
  std::string manifest_name() const { return exe_name() + MANIFEST_SUFFIX; }
  // What the hand-over installs: the executable and its manifest.
  std::vector<std::string> install_files() const;
  // What the archive must hold: those, the update manifest and the platform's signature.
  std::vector<std::string> required_files() const;

  // Throws UpdateError; the work folder is removed again on any failure. An update whose
  // manifest is not newer than `running_version` is refused.
  Staged prepare_and_stage(
      const std::string& url = UPDATE_URL, const UpdateProgress& progress = {},
      const DownloadOptions& options = {},
      long long max_extracted_bytes = DEFAULT_UPDATE_MAX_EXTRACTED_BYTES) const;

 private:
  std::shared_ptr<UpdatePlatform> _platform;
};

}  // namespace kova
