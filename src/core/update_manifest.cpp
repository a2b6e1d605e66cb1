/*
 * Reads, writes and compares the text form of an update manifest. parse_update_manifest splits the
 * text into lines and each line into fields, and ends in refuse(), which throws, at the first
 * departure from the format, so a caller never sees a half-read manifest. Versions pass
 * is_update_version both when parsed and when compared, which keeps the number conversion within
 * range.
 */
#include "core/update_manifest.h"

#include <array>
#include <set>

#include "core/update_error.h"

namespace kova {
namespace {

constexpr std::size_t MAX_VERSION_PARTS = 4;
constexpr std::size_t MAX_VERSION_DIGITS = 9;
constexpr std::size_t MAX_NAME_BYTES = 128;
constexpr std::size_t SHA256_HEX_DIGITS = 64;

[[noreturn]] void refuse(const std::string& why) {
  throw UpdateError("The update manifest is not valid: " + why + ".");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Without slashes, backslashes or a leading dot, a name joined to a folder stays directly inside
// it; ".." fails on its first character.
bool is_safe_name(const std::string& name) {
  if (name.empty() || name.size() > MAX_NAME_BYTES || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Upper-case digits are refused, so each hash has one spelling and can be compared as plain text.
bool is_sha256_hex(const std::string& text) {
  if (text.size() != SHA256_HEX_DIGITS) return false;
  for (char c : text)
    if (!is_digit(c) && !(c >= 'a' && c <= 'f')) return false;
  return true;
}

// Keeps empty parts and returns at least one: "1..2" gives "1", "" and "2". Doubled separators
// therefore show up as empty fields, which the callers refuse, and fields[0] exists even for an
// empty line.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(by, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::array<unsigned long, MAX_VERSION_PARTS> version_numbers(const std::string& version) {
  std::array<unsigned long, MAX_VERSION_PARTS> numbers{};
  if (!is_update_version(version)) return numbers;
  const auto parts = split(version, '.');
  // Nine digits at most means 999999999 at most, which fits a 32-bit unsigned long, so stoul
  // cannot overflow.
  for (std::size_t i = 0; i < parts.size(); ++i) numbers[i] = std::stoul(parts[i]);
  return numbers;
}

}  // namespace

bool is_update_version(const std::string& version) {
  const auto parts = split(version, '.');
  if (parts.size() > MAX_VERSION_PARTS) return false;
  for (const auto& part : parts) {
    if (part.empty() || part.size() > MAX_VERSION_DIGITS) return false;
    for (char c : part)
      if (!is_digit(c)) return false;
  }
  return true;
}

int compare_update_versions(const std::string& a, const std::string& b) {
  const auto x = version_numbers(a);
  const auto y = version_numbers(b);
  for (std::size_t i = 0; i < MAX_VERSION_PARTS; ++i) {
    // The first difference decides, as numbers and not as text: 1.10 is above 1.9, and 1.4 equals
    // 1.4.0.
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

UpdateManifest parse_update_manifest(const std::string& text) {
  if (text.size() > UPDATE_MANIFEST_MAX_BYTES) refuse("it is larger than 64 KB");
  std::vector<std::string> lines = split(text, '\n');
  // Only one empty line is dropped; a further blank line is refused below. Empty text splits into
  // one empty part and so ends up with no lines.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the last line's LF
  if (lines.empty()) refuse("it is empty");
  UpdateManifest manifest;
  bool has_version = false;
  std::set<std::string> names;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = "line " + std::to_string(i + 1);
    if (i == 0) {
      if (line != UPDATE_MANIFEST_HEADER)
        refuse("it does not start with " + std::string(UPDATE_MANIFEST_HEADER));
      continue;
    }
    const auto fields = split(line, ' ');
    // The version line may stand anywhere after the header, but only once.
    if (fields[0] == "version" && fields.size() == 2) {
      if (has_version) refuse(where + " names a second version");
      if (!is_update_version(fields[1])) refuse(where + " holds no valid version");
      manifest.version = fields[1];
      has_version = true;
    } else if (fields[0] == "file" && fields.size() == 3) {
      if (!is_sha256_hex(fields[1])) refuse(where + " holds no valid SHA-256");
      if (!is_safe_name(fields[2])) refuse(where + " names no plain file");
      if (!names.insert(fields[2]).second) refuse(where + " names " + fields[2] + " again");
      // Tested before adding, so 64 files pass and the 65th is refused.
      if (manifest.files.size() == UPDATE_MANIFEST_MAX_FILES) refuse("it names too many files");
      manifest.files.push_back({fields[2], fields[1]});
    } else {
      refuse(where + " is not understood");
    }
  }
  if (!has_version) refuse("it names no version");
  if (manifest.files.empty()) refuse("it names no file");
  return manifest;
}

// Puts the version first and uses bare LF, so text read with CRs or a later version line does not
// come back byte for byte.
std::string UpdateManifest::to_text() const {
  std::string out = std::string(UPDATE_MANIFEST_HEADER) + "\nversion " + version + "\n";
  for (const auto& f : files) out += "file " + f.sha256 + " " + f.name + "\n";
  return out;
}

}  // namespace kova
