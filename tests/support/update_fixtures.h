#pragma once
// Update archives, signing keys and a TLS certificate made at test time: zip files written
// with libzip, keys and signatures with the openssl command.
#include <string>
#include <utility>
#include <vector>

namespace kova::test {

struct ZipMember {
  std::string name;
  std::string content;
};

// Writes a zip holding `members` in order (stored, not compressed, so tests can damage a
// member's bytes in place); false on failure.
bool write_zip(const std::string& path, const std::vector<ZipMember>& members);

// The text of an update manifest giving `version` and the SHA-256 of each member's content.
std::string update_manifest(const std::string& version, const std::vector<ZipMember>& files);

// Whether the openssl command can be run here.
bool openssl_available();
// A new Ed25519 key pair in `dir` under `name`: returns the private key file and fills
// `public_pem`; empty on failure.
std::string make_ed25519_key(const std::string& dir, const std::string& name,
                             std::string& public_pem);
// The raw 64-byte Ed25519 signature of `data` with the private key file; empty on failure.
std::string ed25519_sign(const std::string& private_key_file, const std::string& data);
// A self-signed certificate for 127.0.0.1 in `dir`: fills the certificate and key paths.
bool make_loopback_certificate(const std::string& dir, std::string& cert_file,
                               std::string& key_file);

}  // namespace kova::test
