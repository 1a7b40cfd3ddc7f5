/*
 * Computes a SHA-256 digest with the system's CNG functions and writes it as hexadecimal text.
 * Sha256Hex opens the provider, asks it for its buffer sizes, feeds the bytes in pieces and
 * finishes the hash; a failure at any step gives an empty string, and the two small owner types
 * close whatever was opened by then.
 */
#include "components/report/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace report {
namespace {

struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  Provider() = default;
  ~Provider() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
};
struct Hash {
  BCRYPT_HASH_HANDLE handle = nullptr;
  Hash() = default;
  ~Hash() {
    if (handle) BCryptDestroyHash(handle);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
};

// Informational NTSTATUS codes are positive and count as success; warnings and errors are
// negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

std::wstring Sha256Hex(std::string_view bytes) {
  Provider provider;
  if (!Succeeded(BCryptOpenAlgorithmProvider(&provider.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return {};
  DWORD objectSize = 0, digestSize = 0, got = 0;
  if (!Succeeded(BCryptGetProperty(provider.handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                                   sizeof objectSize, &got, 0)) ||
      !Succeeded(BCryptGetProperty(provider.handle, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestSize),
                                   sizeof digestSize, &got, 0))) {
    return {};
  }
  std::vector<UCHAR> object(objectSize), digest(digestSize);
  // Declared after the provider and the object buffer so that it is destroyed before them: the
  // hash works inside that buffer.
  Hash hash;
  if (!Succeeded(BCryptCreateHash(provider.handle, &hash.handle, object.data(), objectSize, nullptr, 0, 0))) return {};
  // Hashed in pieces: BCryptHashData takes a 32-bit length.
  while (!bytes.empty()) {
    ULONG chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<ULONG>(bytes.size());
    if (!Succeeded(BCryptHashData(hash.handle, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0)))
      return {};
    bytes.remove_prefix(chunk);
  }
  if (!Succeeded(BCryptFinishHash(hash.handle, digest.data(), digestSize, 0))) return {};
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring hex;
  for (UCHAR b : digest) {
    // High half first, so that 0x0A becomes "0a" and each byte gives two digits.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

}  // namespace report
