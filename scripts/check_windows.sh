#!/usr/bin/env bash
# Compiles every source file of src/ for Windows with Debian's mingw-w64 cross compiler
# (-fsyntax-only: Qt for Windows cannot be linked here, but every file must compile).
# Files listed as POSIX_SOURCES in src/CMakeLists.txt are left out, WIN32_SOURCES are in.
# The third-party headers are the ones the Linux build uses (Qt, curl, SQLite, libzip, OpenSSL,
# nlohmann::json, libusb), reached only after the cross compiler's own system headers, so
# a POSIX header (unistd.h, sys/socket.h, ...) is never found through them.
# Arguments: files to check instead of all of src/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

CXX=${KOVA_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "check-windows: $CXX not found (Debian package g++-mingw-w64-x86-64-posix)" >&2
  exit 1
fi
MULTIARCH=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
QT=/usr/include/$MULTIARCH/qt5
OUT=${KOVA_CHECK_WINDOWS_DIR:-build/check-windows}

# A header folder holding only the third-party headers, as links.
INC="$OUT/include"
rm -rf "$INC"
mkdir -p "$INC/openssl"
for m in QtCore QtGui QtWidgets QtPrintSupport; do ln -s "$QT/$m" "$INC/$m"; done
ln -s "/usr/include/$MULTIARCH/curl" "$INC/curl"
ln -s /usr/include/nlohmann "$INC/nlohmann"
ln -s /usr/include/sqlite3.h "$INC/sqlite3.h"
ln -s /usr/include/zip.h "$INC/zip.h"
ln -s /usr/include/zipconf.h "$INC/zipconf.h"
ln -s /usr/include/libusb-1.0 "$INC/libusb-1.0"
for f in /usr/include/openssl/* "/usr/include/$MULTIARCH/openssl/"*; do ln -sf "$f" "$INC/openssl/"; done

# POSIX_SOURCES of every kova_layer call, as layer/file paths.
posix_only=$(tr '\n' ' ' < src/CMakeLists.txt | grep -o 'kova_layer([^)]*)' | while read -r call; do
  layer=$(sed -E 's/^kova_layer\( *([a-z_]+).*/\1/' <<<"$call")
  list=$(sed -nE 's/.*POSIX_SOURCES ([^)A-Z]*).*/\1/p' <<<"$call")
  for f in $list; do echo "src/$layer/$f"; done
done)

files=()
if [[ $# -gt 0 ]]; then
  files=("$@")  # only these (e.g. the files a change touched)
else
  while IFS= read -r f; do
    grep -qxF "$f" <<<"$posix_only" || files+=("$f")
  done < <(find src -name '*.cpp' | sort)
fi

FLAGS=(-std=c++17 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE
       -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_PRINTSUPPORT_LIB -DQT_NO_DEBUG
       -Isrc -idirafter "$INC" -idirafter "$INC/libusb-1.0")
for m in QtCore QtGui QtWidgets QtPrintSupport; do FLAGS+=(-idirafter "$INC/$m"); done

echo "check-windows: ${#files[@]} files with $CXX (left out: $(echo $posix_only | tr '\n' ' '))"
LOG="$OUT/errors.log"
: > "$LOG"
export CXX LOG
status=0
printf '%s\0' "${files[@]}" | xargs -0 -P "${KOVA_JOBS:-2}" -n 1 bash -c '
  if ! out=$("$CXX" "$@" 2>&1); then printf "%s\n" "$out" >> "$LOG"; echo "FAIL ${@: -1}"; exit 1; fi
' bash "${FLAGS[@]}" || status=1
if [[ $status -ne 0 ]]; then
  head -c 20000 "$LOG" >&2
  echo "check-windows: some files do not compile for Windows" >&2
  exit 1
fi
echo "check-windows: every file compiles for Windows"
