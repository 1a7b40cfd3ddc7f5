// SHA-256 and the ECDSA P-256 check of the manifest's signature, both through Windows' own BCrypt.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "components/update/manifest.h"

namespace tvrupdate {

// The uncompressed point 0x04 || X || Y of a P-256 public key.
using PublicKey = std::array<std::uint8_t, 65>;

// The key from its 130 hexadecimal digits; none unless they form an uncompressed point.
std::optional<PublicKey> ParsePublicKey(std::wstring_view hex);

// A running SHA-256. Ok() is false when BCrypt offers none; Finish() may be called once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  bool Ok() const { return hash_ != nullptr; }
  bool Update(const void* data, std::size_t size);
  std::optional<Sha256Digest> Finish();

 private:
  void* algorithm_ = nullptr;
  void* hash_ = nullptr;
};

// True only when `signature` is 64 bytes r || s, an ECDSA signature with `key` over the SHA-256 of
// exactly `data`.
bool VerifySignature(const PublicKey& key, std::string_view data, std::string_view signature);

}  // namespace tvrupdate
