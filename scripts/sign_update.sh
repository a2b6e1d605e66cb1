#!/bin/sh
# Signs a Linux build for self-update: writes KOVADesktop.sig (a raw Ed25519 signature
# over the executable) beside it. The release key's public half is the one built into
# the till (src/platform/posix_update_platform.cpp).
# usage: scripts/sign_update.sh RELEASE_KEY.pem path/to/KOVADesktop
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 RELEASE_KEY.pem path/to/KOVADesktop" >&2
  exit 2
fi
openssl pkeyutl -sign -rawin -inkey "$1" -in "$2" -out "$(dirname "$2")/KOVADesktop.sig"
