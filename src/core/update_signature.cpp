/*
 * Checks a detached Ed25519 signature with OpenSSL. Every failure, from a malformed key to an
 * unreadable file, ends in the same false as a wrong signature, so callers cannot tell them apart.
 * The unique_ptr deleters free the OpenSSL objects on each early return.
 */
#include "core/update_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "core/text_file.h"

namespace kova {
namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

}  // namespace

bool ed25519_file_signature_valid(const std::string& public_key_pem, const std::string& file_path,
                                  const std::string& signature) {
  if (signature.size() != ED25519_SIGNATURE_BYTES) return false;
  std::unique_ptr<BIO, BioFree> bio(
      BIO_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size())));
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // A PEM file can hold other key types, such as RSA, so the type is checked before use.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return false;
  // Ed25519 signs the message itself, not a digest of it, so the file is read whole.
  const auto content = read_text_file(file_path);
  if (!content) return false;
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument must be null for Ed25519, which hashes internally.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // OpenSSL returns 0 for a mismatch and may return a negative value on error, so only exactly 1
  // counts as valid.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(content->data()),
                          content->size()) == 1;
}

}  // namespace kova
