#!/usr/bin/env bash
# Builds the whole project, tests included, against Qt 6 (build/qt6) to prove it compiles
# and links there too. The tests run in the Qt 5 build; here they are only built.
# Optimisation and debug information are left off: this build only has to compile.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [[ ! -f build/qt6/build.ninja ]]; then
  cmake -S . -B build/qt6 -G Ninja -DKOVA_QT_MAJOR=6 -DCMAKE_BUILD_TYPE= -DKOVA_TESTS=ON
fi
cmake --build build/qt6
echo "build-qt6: the program and every test build against Qt 6"
