#pragma once
// Detached Ed25519 signatures over a whole file, checked against a PEM public key.
#include <string>

namespace kova {

// True only when `signature` (64 raw bytes) is a valid Ed25519 signature by the key in
// `public_key_pem` over the whole content of `file_path`. Any unreadable input is false.
bool ed25519_file_signature_valid(const std::string& public_key_pem, const std::string& file_path,
                                  const std::string& signature);

}  // namespace kova
