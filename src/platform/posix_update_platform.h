#pragma once
// Self-update on Linux and other POSIX systems. The installed build is the folder holding
// "KOVADesktop" and "KOVADesktop.manifest"; the archive carries "KOVADesktop.sig", a
// detached Ed25519 signature over the update manifest (which gives the version and every
// file's SHA-256) by the maker's release key, whose public half is built into the till. The
// hand-over is a sh script started in a new session, which waits for this process to exit.
#include <sys/types.h>

#include <string>

#include "core/update_platform.h"
#include "core/update_scripts.h"

namespace kova {

inline constexpr const char* POSIX_EXE_NAME = "KOVADesktop";
inline constexpr const char* POSIX_SIGNATURE_NAME = "KOVADesktop.sig";
// The public half of the maker's release key.
extern const char* const MAKER_UPDATE_PUBLIC_KEY;

class PosixUpdatePlatform : public UpdatePlatform {
 public:
  struct Options {
    std::string public_key_pem = MAKER_UPDATE_PUBLIC_KEY;
    std::string running_executable;  // empty: this process's executable
    std::string temp_dir;            // empty: the system temporary directory
    pid_t wait_for_pid = 0;          // 0: this process
    std::string note_path;           // empty: update_note_path()
    int start_check_s = UPDATE_START_CHECK_S;
  };
  PosixUpdatePlatform();
  explicit PosixUpdatePlatform(Options options);

  std::string exe_name() const override { return POSIX_EXE_NAME; }
  std::vector<std::string> extra_files() const override { return {POSIX_SIGNATURE_NAME}; }
  std::string running_executable() const override;
  std::string scratch_root() const override;
  void verify_publisher(const std::string& files_dir) const override;
  void start_handover(const std::string& work_dir, const std::string& app_dir,
                      const std::string& files_dir) const override;

 private:
  Options _options;
};

}  // namespace kova
