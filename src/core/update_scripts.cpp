#include "core/update_scripts.h"

#include <sstream>

namespace kova {
namespace {

std::string join_lines(const char* const* lines, const char* line_end) {
  std::ostringstream out;
  for (const char* const* line = lines; *line != nullptr; ++line) out << *line << line_end;
  return out.str();
}

}  // namespace

std::string windows_update_script() {
  static const char* const LINES[] = {
      "@echo off",
      "setlocal",
      "set \"APPDIR=%~1\"",
      "set \"SRCDIR=%~2\"",
      "set \"EXE=%~3\"",
      "set /a TRIES=0",
      ":wait",
      "tasklist /FI \"IMAGENAME eq %EXE%\" 2>nul | find /I \"%EXE%\" >nul",
      "if errorlevel 1 goto copy",
      "set /a TRIES+=1",
      "if %TRIES% GEQ 60 goto copy",
      "timeout /t 1 /nobreak >nul",
      "goto wait",
      ":copy",
      "copy /Y \"%SRCDIR%\\%EXE%\" \"%APPDIR%\\%EXE%\" >nul",
      "if errorlevel 1 goto fail",
      "copy /Y \"%SRCDIR%\\%EXE%.manifest\" \"%APPDIR%\\%EXE%.manifest\" >nul",
      "if errorlevel 1 goto fail",
      "start \"\" \"%APPDIR%\\%EXE%\"",
      "rmdir /S /Q \"%SRCDIR%\"",
      "exit /b 0",
      ":fail",
      "start \"\" \"%APPDIR%\\%EXE%\"",
      "exit /b 1",
      nullptr,
  };
  return join_lines(LINES, "\r\n");
}

std::string posix_update_script() {
  static const char* const LINES[] = {
      "#!/bin/sh",
      "app_dir=$1",
      "src_dir=$2",
      "exe=$3",
      "pid=$4",
      "tries=0",
      "while kill -0 \"$pid\" 2>/dev/null; do",
      "  tries=$((tries + 1))",
      "  if [ \"$tries\" -ge 60 ]; then break; fi",
      "  sleep 1",
      "done",
      "if cp \"$src_dir/$exe\" \"$app_dir/$exe\" && cp \"$src_dir/$exe.manifest\" "
      "\"$app_dir/$exe.manifest\"; then",
      "  \"$app_dir/$exe\" </dev/null >/dev/null 2>&1 &",
      "  rm -rf \"$src_dir\"",
      "  exit 0",
      "fi",
      "\"$app_dir/$exe\" </dev/null >/dev/null 2>&1 &",
      "exit 1",
      nullptr,
  };
  return join_lines(LINES, "\n");
}

}  // namespace kova
