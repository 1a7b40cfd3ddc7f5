/*
 * Wraps BCrypt so that handles are closed on every path and a failed call ends in false or no
 * value. VerifySignature hashes the data with Sha256, rebuilds the public key as a BCrypt blob and
 * has BCrypt check the signature against the digest. A Sha256 goes from its constructor through
 * Update calls to Finish, and a null hash_ marks one that cannot be used.
 */
#include "components/update/crypto.h"

#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace tvrupdate {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

struct AlgorithmProvider {
  explicit AlgorithmProvider(const wchar_t* id) {
    if (!succeeded(BCryptOpenAlgorithmProvider(&handle, id, nullptr, 0))) handle = nullptr;
  }
  ~AlgorithmProvider() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
  AlgorithmProvider(const AlgorithmProvider&) = delete;
  AlgorithmProvider& operator=(const AlgorithmProvider&) = delete;
  BCRYPT_ALG_HANDLE handle = nullptr;
};

struct ImportedKey {
  ~ImportedKey() {
    if (handle) BCryptDestroyKey(handle);
  }
  BCRYPT_KEY_HANDLE handle = nullptr;
};

}  // namespace

std::optional<PublicKey> ParsePublicKey(std::wstring_view hex) {
  PublicKey key;
  // Compressed points begin with 0x02 or 0x03 and are refused: VerifySignature needs X and Y in
  // full.
  if (!ParseHex(hex, key.data(), key.size()) || key[0] != 0x04) return std::nullopt;
  return key;
}

Sha256::Sha256() {
  // The constructor has no result to report a failure with; hash_ stays null instead, and Update
  // and Finish fail on it.
  if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    algorithm_ = nullptr;
    return;
  }
  if (!succeeded(BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) hash_ = nullptr;
}

Sha256::~Sha256() {
  if (hash_) BCryptDestroyHash(hash_);
  if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
}

bool Sha256::Update(const void* data, std::size_t size) {
  if (!hash_) return false;
  // BCryptHashData takes a 32-bit length: feed larger blocks in parts.
  const auto* bytes = static_cast<const UCHAR*>(data);
  while (size > 0) {
    // At most 1 GiB per call: 2.5 GiB go in as 1, 1 and 0.5 GiB. With size 0 the loop does not run
    // and the update succeeds.
    ULONG part = static_cast<ULONG>(size > 0x40000000 ? 0x40000000 : size);
    if (!succeeded(BCryptHashData(hash_, const_cast<PUCHAR>(bytes), part, 0))) return false;
    bytes += part;
    size -= part;
  }
  return true;
}

std::optional<Sha256Digest> Sha256::Finish() {
  Sha256Digest digest;
  if (!hash_ || !succeeded(BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    return std::nullopt;
  }
  // Clearing the handle makes a later Update or Finish fail at its check and keeps the destructor
  // from destroying the hash a second time.
  BCryptDestroyHash(hash_);
  hash_ = nullptr;
  return digest;
}

bool VerifySignature(const PublicKey& key, std::string_view data, std::string_view signature) {
  if (signature.size() != 64) return false;
  Sha256 sha;
  if (!sha.Update(data.data(), data.size())) return false;
  auto digest = sha.Finish();
  if (!digest) return false;

  AlgorithmProvider ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!ecdsa.handle) return false;
  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y of 32 bytes each, big-endian as in the point.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  // The blob has no place for the 0x04 prefix, so the copy starts at key[1] and fills bytes 8 to
  // 71, behind the 8-byte header.
  std::memcpy(blob.data() + sizeof header, key.data() + 1, 64);
  // Declared after the provider, so that the key is destroyed before the provider closes.
  ImportedKey imported;
  if (!succeeded(BCryptImportKeyPair(ecdsa.handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported.handle, blob.data(),
                                     static_cast<ULONG>(blob.size()), 0))) {
    imported.handle = nullptr;
    return false;
  }
  UCHAR rs[64];
  std::memcpy(rs, signature.data(), sizeof rs);
  return BCryptVerifySignature(imported.handle, nullptr, digest->data(), static_cast<ULONG>(digest->size()), rs,
                               sizeof rs, 0) == 0;  // STATUS_SUCCESS, nothing else
}

}  // namespace tvrupdate
