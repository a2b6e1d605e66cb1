#pragma once
// The hand-over scripts that outlive the till: wait until the running program has gone
// (at most 60 checks a second apart), copy the new executable and its manifest over the
// installed ones, start the executable and remove the extracted files; when a copy fails,
// start the installed executable again and exit with 1.
#include <string>

namespace kova {

inline constexpr int UPDATE_WAIT_CHECKS = 60;
inline constexpr const char* WINDOWS_SCRIPT_NAME = "kova_apply_update.bat";
inline constexpr const char* POSIX_SCRIPT_NAME = "kova_apply_update.sh";

// Batch script with Windows line ends, run as: cmd.exe /c SCRIPT APP_DIR SOURCE_DIR EXE_NAME.
// It waits for every process whose image name is EXE_NAME.
std::string windows_update_script();
// POSIX sh script, run as: /bin/sh SCRIPT APP_DIR SOURCE_DIR EXE_NAME PID.
// It waits for the process PID (the till that started it).
std::string posix_update_script();

}  // namespace kova
