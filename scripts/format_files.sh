#!/usr/bin/env bash
# Lists the tracked C++ files that clang-format keeps in shape: every *.h and *.cpp.
# NUL-separated.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -z '*.h' '*.cpp'
