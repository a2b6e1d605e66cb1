#!/usr/bin/env bash
# Builds the whole project against Qt 6 (build/qt6): the program, kova-receipt, the demo
# server, every test executable and the benchmarks, to prove it all compiles and links
# there too. The tests run in the Qt 5 build; here they are only built, so the build is
# kept cheap: no sanitizers, no build type (so no optimisation and no debug information),
# and the test lists are read when ctest runs rather than by running each test program
# after linking.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# Configured every time (quick when nothing changed), so an older build/qt6 gets these too.
cmake -S . -B build/qt6 -G Ninja -DKOVA_QT_MAJOR=6 -DCMAKE_BUILD_TYPE= \
  -DKOVA_SANITIZE=OFF -DKOVA_TESTS=ON -DKOVA_BENCH=ON \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build build/qt6 "$@"
if [[ $# -gt 0 ]]; then
  echo "build-qt6: $* build against Qt 6"
else
  echo "build-qt6: the program, the demo server, every test and the benchmarks build against Qt 6"
fi
