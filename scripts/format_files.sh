#!/usr/bin/env bash
# Lists the tracked C++ files that clang-format keeps in shape: every *.h and *.cpp except
# those in scripts/format_pending.txt (files written before .clang-format existed, left as
# they are until they are formatted whole; `--all` lists them too). NUL-separated.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [[ "${1:-}" == "--all" ]]; then
  git ls-files -z '*.h' '*.cpp'
  exit 0
fi
git ls-files '*.h' '*.cpp' | grep -vxF -f <(grep -v '^#' scripts/format_pending.txt) | tr '\n' '\0'
