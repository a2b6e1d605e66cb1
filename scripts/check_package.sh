#!/usr/bin/env bash
# Installs a built Debian package into a scratch root (dpkg-deb -x, no root needed) and
# checks what it carries: both programs (every library they need found), the
# application-menu entry (desktop-file-validate) and its icon, and a list of dependencies;
# then runs the installed kova-receipt on a sample sale.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb=${1:?usage: check_package.sh PACKAGE.deb}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"

fail=0
need() {  # test-flag path what
  if ! test "$1" "$scratch/$2"; then echo "check-package: missing $3 ($2)" >&2; fail=1; fi
}
need -x usr/bin/kova-desktop "the till"
need -x usr/bin/kova-receipt "kova-receipt"
need -f usr/share/applications/kova-desktop.desktop "the menu entry"
need -f usr/share/icons/hicolor/scalable/apps/kova-desktop.svg "the icon"
desktop="$scratch/usr/share/applications/kova-desktop.desktop"
if [[ -f "$desktop" ]]; then
  grep -qx 'Exec=kova-desktop' "$desktop" || { echo "check-package: menu entry does not start kova-desktop" >&2; fail=1; }
  grep -qx 'Icon=kova-desktop' "$desktop" || { echo "check-package: menu entry names another icon" >&2; fail=1; }
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail=1
  else
    echo "check-package: desktop-file-validate not found (desktop-file-utils); menu entry not validated" >&2
  fi
fi
icon="$scratch/usr/share/icons/hicolor/scalable/apps/kova-desktop.svg"
if [[ -f "$icon" ]] && ! { grep -q '<svg' "$icon" && grep -q '</svg>' "$icon"; }; then
  echo "check-package: the icon is not an SVG image" >&2
  fail=1
fi
# Every library the installed programs load must be found on this machine.
for prog in kova-desktop kova-receipt; do
  [[ -x "$scratch/usr/bin/$prog" ]] || continue
  if missing=$(ldd "$scratch/usr/bin/$prog" | grep 'not found'); then
    echo "check-package: $prog needs libraries this machine lacks:" >&2
    echo "$missing" >&2
    fail=1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ ("$depends" == *libqt5widgets5* || "$depends" == *libqt6widgets6*) && "$depends" == *libcurl* ]] ||
  { echo "check-package: dependencies look incomplete: $depends" >&2; fail=1; }
if [[ -x "$scratch/usr/bin/kova-receipt" ]]; then
  mkdir -m 700 "$scratch/runtime"  # Qt's private runtime folder, so it does not complain
  out=$(XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen "$scratch/usr/bin/kova-receipt" \
        "$ROOT/tests/fixtures/receipts/credit_previous.json" --width 48 --text) ||
    { echo "check-package: the installed kova-receipt failed" >&2; fail=1; }
  [[ -n "${out:-}" ]] || { echo "check-package: kova-receipt printed nothing" >&2; fail=1; }
fi
[[ $fail -eq 0 ]] || exit 1
echo "check-package: $(basename "$deb") installs the till, kova-receipt, the menu entry and the icon"
echo "  Depends: $depends"
