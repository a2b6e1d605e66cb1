/*
 * Holds the two hand-over scripts as tables of lines and joins each into one text with its
 * platform's line ends. Both scripts copy first, rename second and start the new program last, so
 * a failure at any step still leaves the kept files to go back to. They differ in how they wait
 * and in how they notice that the new program stopped.
 */
#include "core/update_scripts.h"

#include <sstream>

namespace kova {
namespace {

// Stops at the null entry, so each table must end with nullptr or the loop runs past it.
std::string join_lines(const char* const* lines, const char* line_end) {
  std::ostringstream out;
  for (const char* const* line = lines; *line != nullptr; ++line) out << *line << line_end;
  return out.str();
}

}  // namespace

std::string windows_update_script() {
  // find sets errorlevel 1 when the image name is absent: in the wait loop that means the till has
  // gone, after the start that the new one stopped. After 60 tries the script goes on to place the
  // files anyway. The .new copies lie beside their targets, so the moves stay on one volume. The
  // putback part restores only .old files that exist, so every earlier step may jump to it.
  static const char* const LINES[] = {
      "@echo off",
      "setlocal",
      "set \"APPDIR=%~1\"",
      "set \"SRCDIR=%~2\"",
      "set \"EXE=%~3\"",
      "set \"NOTE=%~4\"",
      "set \"CHECK=%~5\"",
      "set /a TRIES=0",
      ":wait",
      "tasklist /FI \"IMAGENAME eq %EXE%\" 2>nul | find /I \"%EXE%\" >nul",
      "if errorlevel 1 goto place",
      "set /a TRIES+=1",
      "if %TRIES% GEQ 60 goto place",
      "timeout /t 1 /nobreak >nul",
      "goto wait",
      ":place",
      "set \"REASON=a new file could not be copied\"",
      "copy /Y \"%SRCDIR%\\%EXE%\" \"%APPDIR%\\%EXE%.new\" >nul",
      "if errorlevel 1 goto putback",
      "copy /Y \"%SRCDIR%\\%EXE%.manifest\" \"%APPDIR%\\%EXE%.manifest.new\" >nul",
      "if errorlevel 1 goto putback",
      "set \"REASON=the installed files could not be kept\"",
      "copy /Y \"%APPDIR%\\%EXE%\" \"%APPDIR%\\%EXE%.old\" >nul",
      "if errorlevel 1 goto putback",
      "copy /Y \"%APPDIR%\\%EXE%.manifest\" \"%APPDIR%\\%EXE%.manifest.old\" >nul",
      "if errorlevel 1 goto putback",
      "set \"REASON=a new file could not be put in place\"",
      "move /Y \"%APPDIR%\\%EXE%.manifest.new\" \"%APPDIR%\\%EXE%.manifest\" >nul",
      "if errorlevel 1 goto putback",
      "move /Y \"%APPDIR%\\%EXE%.new\" \"%APPDIR%\\%EXE%\" >nul",
      "if errorlevel 1 goto putback",
      "start \"\" \"%APPDIR%\\%EXE%\"",
      "set \"REASON=the new version stopped as soon as it started\"",
      "timeout /t %CHECK% /nobreak >nul",
      "tasklist /FI \"IMAGENAME eq %EXE%\" 2>nul | find /I \"%EXE%\" >nul",
      "if errorlevel 1 goto putback",
      "del /Q \"%APPDIR%\\%EXE%.old\" \"%APPDIR%\\%EXE%.manifest.old\" 2>nul",
      "rmdir /S /Q \"%SRCDIR%\"",
      "exit /b 0",
      ":putback",
      "if exist \"%APPDIR%\\%EXE%.old\" move /Y \"%APPDIR%\\%EXE%.old\" \"%APPDIR%\\%EXE%\" >nul",
      "if exist \"%APPDIR%\\%EXE%.manifest.old\" move /Y \"%APPDIR%\\%EXE%.manifest.old\" "
      "\"%APPDIR%\\%EXE%.manifest\" >nul",
      "del /Q \"%APPDIR%\\%EXE%.new\" \"%APPDIR%\\%EXE%.manifest.new\" 2>nul",
      "> \"%NOTE%\" echo The update could not be installed (%REASON%), so the version installed "
      "before was started again.",
      "start \"\" \"%APPDIR%\\%EXE%\"",
      "exit /b 1",
      nullptr,
  };
  return join_lines(LINES, "\r\n");
}

// Unlike the batch script, this one gives up when the old process is still there after 60 checks,
// before any installed file is touched.
std::string posix_update_script() {
  // The tag, the script's own process id, keeps temporary names of separate runs apart. A hard
  // link keeps the old content, because the later rename replaces the name and not the file behind
  // it; cp is the fallback. put_back restores only names listed in replaced: if the manifest was
  // renamed but the executable was not, the manifest's old copy goes back and the executable's is
  // just removed. The new till's subshell writes exit_file when the till ends, so any exit during
  // the check, even with status 0, rolls back. The file list is split at spaces, so the
  // executable's name must contain none.
  static const char* const LINES[] = {
      "#!/bin/sh",
      "app_dir=$1",
      "src_dir=$2",
      "exe=$3",
      "pid=$4",
      "note=$5",
      "check_s=$6",
      "umask 077",
      "files=\"$exe.manifest $exe\"",
      "tag=$$",
      "exit_file=\"$src_dir.exit\"",
      "replaced=''",
      "put_back() {",
      "  for f in $files; do",
      "    case \" $replaced \" in",
      "      *\" $f \"*) mv -f \"$app_dir/.$f.old-$tag\" \"$app_dir/$f\" ;;",
      "      *) rm -f \"$app_dir/.$f.old-$tag\" ;;",
      "    esac",
      "    rm -f \"$app_dir/.$f.new-$tag\"",
      "  done",
      "  sync",
      "  printf '%s\\n' \"The update could not be installed ($1), so the version installed "
      "before was started again.\" > \"$note\"",
      "  \"$app_dir/$exe\" </dev/null >/dev/null 2>&1 &",
      "  exit 1",
      "}",
      "tries=0",
      "while kill -0 \"$pid\" 2>/dev/null; do",
      "  tries=$((tries + 1))",
      "  if [ \"$tries\" -ge 60 ]; then put_back 'the till did not close'; fi",
      "  sleep 1",
      "done",
      "for f in $files; do",
      "  new=\"$app_dir/.$f.new-$tag\"",
      "  mode=644",
      "  if [ \"$f\" = \"$exe\" ]; then mode=755; fi",
      "  cp \"$src_dir/$f\" \"$new\" && chmod \"$mode\" \"$new\" ||",
      "    put_back 'a new file could not be copied'",
      "  sync \"$new\" 2>/dev/null || sync",
      "  if [ -d \"$app_dir/$f\" ] || [ ! -f \"$app_dir/$f\" ]; then",
      "    put_back 'an installed file is missing'",
      "  fi",
      "  ln -f \"$app_dir/$f\" \"$app_dir/.$f.old-$tag\" 2>/dev/null ||",
      "    cp -p \"$app_dir/$f\" \"$app_dir/.$f.old-$tag\" ||",
      "    put_back 'the installed files could not be kept'",
      "done",
      "for f in $files; do",
      "  mv -f \"$app_dir/.$f.new-$tag\" \"$app_dir/$f\" || put_back 'a new file could not be put "
      "in "
      "place'",
      "  replaced=\"$replaced $f\"",
      "done",
      "sync \"$app_dir\" 2>/dev/null || sync",
      "rm -f \"$exit_file\"",
      "( \"$app_dir/$exe\" </dev/null >/dev/null 2>&1; echo \"$?\" > \"$exit_file\" ) &",
      "waited=0",
      "while [ \"$waited\" -lt \"$check_s\" ]; do",
      "  sleep 1",
      "  if [ -e \"$exit_file\" ]; then put_back 'the new version stopped as soon as it started'; "
      "fi",
      "  waited=$((waited + 1))",
      "done",
      "for f in $files; do rm -f \"$app_dir/.$f.old-$tag\"; done",
      "rm -rf \"$src_dir\"",
      "exit 0",
      nullptr,
  };
  // Bare LF matters, since sh would take a CR as part of each command.
  return join_lines(LINES, "\n");
}

}  // namespace kova
