#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) over every source file of src/ and tools/ that the
# test configuration compiles, with its compile commands (files for the other system, e.g.
# the *_win.cpp ones, are left out as the build leaves them out). Arguments: files to check
# (default all).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
TIDY=${KOVA_CLANG_TIDY:-clang-tidy-14}
BUILD=build/test
if [[ ! -f "$BUILD/compile_commands.json" ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVA_SANITIZE=ON -DKOVA_TESTS=ON >/dev/null
fi
# Generated sources (Qt's moc) must exist before their users are checked.
cmake --build "$BUILD" --target kova_core_autogen kova_ui_autogen kova_restaurant_autogen kova_app_autogen >/dev/null
if [[ $# -gt 0 ]]; then
  files=("$@")
else
  compiled=$(sed -nE 's/^ *"file": "(.*)",?$/\1/p' "$BUILD/compile_commands.json")
  files=()
  left_out=()
  while IFS= read -r f; do
    if grep -qxF "$PWD/$f" <<<"$compiled"; then files+=("$f"); else left_out+=("$f"); fi
  done < <(git ls-files 'src/*.cpp' 'tools/*.cpp')
  [[ ${#left_out[@]} -eq 0 ]] || echo "lint: not compiled here, left out: ${left_out[*]}"
fi
printf '%s\0' "${files[@]}" | xargs -0 -P "${KOVA_JOBS:-2}" -n 4 "$TIDY" -p "$BUILD" --quiet
echo "lint: ${#files[@]} files pass clang-tidy"
