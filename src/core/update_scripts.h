#pragma once
// The hand-over scripts that outlive the till. Each waits until the running program has
// gone (at most 60 checks a second apart), puts every new file beside its target under a
// temporary name (forced to disk where the system allows), keeps the installed files under
// another name, renames the new ones over them and starts the new till. When a file cannot
// be placed, or the new till does not start or stops within the start check, the kept files
// are renamed back, the installed till is started again, a note saying why is written for
// its next start, and the script exits with 1.
#include <string>

namespace kova {

inline constexpr int UPDATE_WAIT_CHECKS = 60;
// How long the new till must keep running to count as started.
inline constexpr int UPDATE_START_CHECK_S = 8;
inline constexpr const char* WINDOWS_SCRIPT_NAME = "kova_apply_update.bat";
inline constexpr const char* POSIX_SCRIPT_NAME = "kova_apply_update.sh";

// Batch script with Windows line ends, run as:
//   cmd.exe /c SCRIPT APP_DIR SOURCE_DIR EXE_NAME NOTE_FILE START_CHECK_S
// It waits for every process whose image name is EXE_NAME.
std::string windows_update_script();
// POSIX sh script, run as:
//   /bin/sh SCRIPT APP_DIR SOURCE_DIR EXE_NAME PID NOTE_FILE START_CHECK_S
// It waits for the process PID (the till that started it).
std::string posix_update_script();

}  // namespace kova
