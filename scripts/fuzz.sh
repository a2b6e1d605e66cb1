#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a bounded time
# (default 60 s) from its seed corpus in tests/fuzz/corpus/<target>/. New inputs go to
# build/fuzz/corpus/<target>/ (the seeds in the repository are never changed); a crash
# leaves its input in build/fuzz/crashes/ and fails the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
SECONDS_EACH=${1:-60}
BUILD=build/fuzz
if [[ ! -f "$BUILD/build.ninja" ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVA_TESTS=OFF -DKOVA_FUZZ=ON >/dev/null
fi
targets=()
for f in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
cmake --build "$BUILD" --target "${targets[@]}"
mkdir -p "$BUILD/crashes"
status=0
for t in "${targets[@]}"; do
  work="$BUILD/corpus/$t"
  mkdir -p "$work"
  echo "== $t (${SECONDS_EACH} s)"
  if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$BUILD/tests/fuzz/$t" \
      -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$BUILD/crashes/$t-" "$work" "tests/fuzz/corpus/$t" 2> "$BUILD/$t.log"; then
    tail -n 40 "$BUILD/$t.log" >&2
    echo "fuzz: $t failed; the input is in $BUILD/crashes/" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$BUILD/$t.log" | tr '\n' ' '
    echo
  fi
done
exit $status
