#!/bin/sh
# Makes a built till ready to ship as a self-update. In FOLDER (which holds the executable
# and its manifest) it writes update_manifest.txt: the version and the SHA-256 of each file
# the till installs, then signs that manifest:
#   Linux:   KOVADesktop.sig, a raw Ed25519 signature with the maker's release key, whose
#            public half is built into the till (src/platform/posix_update_platform.cpp);
#   Windows: update_manifest.p7s, a detached PKCS #7 signature by the code-signing
#            certificate that also signs KOVADesktop.exe (with signtool, before this runs).
# When zip is installed it also packs everything into FOLDER/KOVADesktop_update.zip.
# The till refuses a version that is not newer than its own.
# usage: scripts/sign_update.sh RELEASE_KEY.pem VERSION FOLDER
#        scripts/sign_update.sh --windows CERT.pem KEY.pem VERSION FOLDER
set -eu
usage() {
  echo "usage: $0 RELEASE_KEY.pem VERSION FOLDER" >&2
  echo "       $0 --windows CERT.pem KEY.pem VERSION FOLDER" >&2
  exit 2
}
if [ "${1:-}" = "--windows" ]; then
  [ $# -eq 5 ] || usage
  cert=$2 key=$3 version=$4 folder=$5 exe=KOVADesktop.exe signature=update_manifest.p7s
else
  [ $# -eq 3 ] || usage
  cert='' key=$1 version=$2 folder=$3 exe=KOVADesktop signature=KOVADesktop.sig
fi
# One to four whole numbers joined by dots, as the till reads versions.
if ! printf '%s\n' "$version" | grep -Eqx '[0-9]{1,9}(\.[0-9]{1,9}){0,3}'; then
  echo "sign_update: '$version' is not a version like 1.4.0" >&2
  exit 2
fi
for f in "$exe" "$exe.manifest"; do
  if [ ! -f "$folder/$f" ]; then
    echo "sign_update: $folder/$f is missing" >&2
    exit 1
  fi
done
manifest="$folder/update_manifest.txt"
{
  echo "KOVA-UPDATE-MANIFEST 1"
  echo "version $version"
  for f in "$exe" "$exe.manifest"; do
    echo "file $(sha256sum "$folder/$f" | cut -d ' ' -f 1) $f"
  done
} > "$manifest"
if [ -n "$cert" ]; then
  openssl cms -sign -binary -md sha256 -in "$manifest" -signer "$cert" -inkey "$key" \
    -outform DER -out "$folder/$signature"
else
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$manifest" -out "$folder/$signature"
fi
if command -v zip >/dev/null 2>&1; then
  rm -f "$folder/KOVADesktop_update.zip"
  (cd "$folder" && zip -q -X KOVADesktop_update.zip "$exe" "$exe.manifest" update_manifest.txt \
    "$signature")
  echo "sign_update: $folder/KOVADesktop_update.zip (version $version)"
else
  echo "sign_update: signed version $version; zip $exe, $exe.manifest, update_manifest.txt and $signature into KOVADesktop_update.zip"
fi
