// The random data of an erasure: a counter-based generator keyed once per erasure, so the bytes of any
// block follow from (stream, disk offset) alone. The writer and the verifier compute the same bytes
// independently, and a stick that wraps around or drops writes reads back the wrong offset's data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmorad {

using EraseKey = std::array<uint8_t, 32>;

// A fresh key from the system's cryptographic generator; false when the system could not give one.
bool NewEraseKey(EraseKey* key);

class KeyStream {
 public:
  enum class Backend { Aes128Ctr, ChaCha20 };

  // AES-128 in counter mode where the processor has AES-NI, ChaCha20 otherwise.
  explicit KeyStream(const EraseKey& key);
  KeyStream(const EraseKey& key, Backend backend);

  Backend backend() const { return backend_; }

  // Writes the bytes of [offset, offset + length) of the given stream. offset must be a multiple of 64;
  // any length works.
  void Fill(uint32_t stream, uint64_t offset, uint8_t* out, size_t length) const;
  // Whether `data` holds the bytes of [offset, offset + length) of the stream, or with `complement`
  // their bitwise complement. Computes the stream block by block against the data without storing it,
  // so a chunk read back is checked in one pass over memory. Same offset rule as Fill.
  bool Matches(uint32_t stream, uint64_t offset, const uint8_t* data, size_t length, bool complement) const;

  static bool ProcessorHasAes();

 private:
  Backend backend_;
  EraseKey key_;
  alignas(16) std::array<uint8_t, 176> aesRoundKeys_{};
};

// Building blocks, exposed so that tests can hold them against the published test vectors.
namespace detail {
// Counter block of the AES stream: stream id in bytes 0-3, zero in 4-7, block index in 8-15 (little endian).
void Aes128EncryptBlock(const uint8_t roundKeys[176], const uint8_t in[16], uint8_t out[16]);
void Aes128ExpandKey(const uint8_t key[16], uint8_t roundKeys[176]);
// ChaCha20 with a 64-bit block counter (state words 12-13) and a 64-bit nonce (words 14-15).
void ChaCha20Block(const uint8_t key[32], uint64_t counter, uint64_t nonce, uint8_t out[64]);
}  // namespace detail

}  // namespace velmorad
