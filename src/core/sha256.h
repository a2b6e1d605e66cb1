#pragma once
// SHA-256 digests written as 64 lower-case hexadecimal digits.
#include <optional>
#include <string>

namespace kova {

std::string sha256_hex(const std::string& bytes);
// The digest of a whole file read in pieces, or nothing when it cannot be read.
std::optional<std::string> file_sha256_hex(const std::string& path);

}  // namespace kova
