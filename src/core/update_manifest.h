#pragma once
// The signed list that says what an update installs: its version and the SHA-256 of every
// file. It is plain text, one item a line, fields split by one space:
//
//   KOVA-UPDATE-MANIFEST 1
//   version 1.4.0
//   file 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 KOVADesktop
//   file 3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7 KOVADesktop.manifest
//
// A version is one to four whole numbers joined by dots; a file is a plain name (letters,
// digits, '.', '_', '-'; no folder, not starting with a dot) named once. Lines end with LF
// (a CR before it is allowed); nothing else may appear. The maker signs these bytes.
#include <cstddef>
#include <string>
#include <vector>

namespace kova {

inline constexpr const char* UPDATE_MANIFEST_NAME = "update_manifest.txt";
inline constexpr const char* UPDATE_MANIFEST_HEADER = "KOVA-UPDATE-MANIFEST 1";
inline constexpr std::size_t UPDATE_MANIFEST_MAX_BYTES = 65536;
inline constexpr std::size_t UPDATE_MANIFEST_MAX_FILES = 64;

struct UpdateManifestFile {
  std::string name;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct UpdateManifest {
  std::string version;
  std::vector<UpdateManifestFile> files;

  // The text this manifest reads from (what the signing script writes).
  std::string to_text() const;
};

// Reads a manifest; throws UpdateError "The update manifest is not valid: {why}." on
// anything outside the format above.
UpdateManifest parse_update_manifest(const std::string& text);

// Whether `version` is one to four whole numbers joined by dots.
bool is_update_version(const std::string& version);
// Compares two such versions number by number (a missing number counts as 0): negative,
// zero or positive like strcmp. Versions that are not valid compare as 0.0.0.0.
int compare_update_versions(const std::string& a, const std::string& b);

}  // namespace kova
