#pragma once
// What self-update needs from the operating system: the installed program's file names,
// where the running executable is, a scratch folder private to this user, the publisher
// check of a new executable and the start of the hand-over script. The platform layer
// installs the real one (Authenticode on Windows, an Ed25519 signature elsewhere).
#include <memory>
#include <string>
#include <vector>

namespace kova {

class UpdatePlatform {
 public:
  virtual ~UpdatePlatform() = default;
  // The installed executable's file name; its manifest is this name plus ".manifest".
  virtual std::string exe_name() const = 0;
  // Files the archive must hold besides the executable and its manifest.
  virtual std::vector<std::string> extra_files() const { return {}; }
  // Full path of the running executable.
  virtual std::string running_executable() const = 0;
  // The folder "kova_update" under the system temporary directory, created when missing
  // and usable by this user only; throws UpdateError when it cannot be made so.
  virtual std::string scratch_root() const = 0;
  // Throws UpdateError unless the executable in `files_dir` comes from the expected
  // publisher.
  virtual void verify_publisher(const std::string& files_dir) const = 0;
  // Writes the hand-over script into `work_dir` and starts it detached; returns at once.
  virtual void start_handover(const std::string& work_dir, const std::string& app_dir,
                              const std::string& files_dir) const = 0;
};

// Installs the platform every update uses (nullptr removes it). Thread-safe.
void install_update_platform(std::shared_ptr<UpdatePlatform> platform);
std::shared_ptr<UpdatePlatform> installed_update_platform();

}  // namespace kova
