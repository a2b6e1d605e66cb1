#!/usr/bin/env bash
# Fails when clang-format (with .clang-format) would change any file it keeps in shape
# (scripts/format_files.sh), so `./kova format` changes nothing on a clean tree.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
FORMAT=${KOVA_CLANG_FORMAT:-clang-format-14}
bad=()
count=0
while IFS= read -r -d '' f; do
  count=$((count + 1))
  if ! "$FORMAT" --dry-run -Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done < <(scripts/format_files.sh)
if [[ ${#bad[@]} -gt 0 ]]; then
  echo "check-format: clang-format would change ${#bad[@]} file(s) (run ./kova format):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: $count files already formatted"
