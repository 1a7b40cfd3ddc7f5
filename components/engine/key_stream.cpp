/*
 * Produces pseudorandom bytes for a stream id and disk offset, or checks data against them,
 * without keeping any position between calls. The constructor settles on AES-128 counter mode or
 * ChaCha20 and expands the AES round keys once; after that Fill and Matches are const and only
 * read the key material. Both turn the offset into a block number, run whole blocks through the
 * batched kernels and treat a partial last block separately. On the AES side CtrBlocks holds the
 * one counter loop, and the sink passed to it decides whether blocks are stored or compared.
 */
#include "components/engine/key_stream.h"

#include <windows.h>
#include <bcrypt.h>
#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "components/engine/byte_compare.h"

namespace velmorad {

namespace {

// ---- AES-128 with AES-NI -------------------------------------------------------------------------

#define VELMORAD_AES __attribute__((target("aes,sse2,sse4.1")))

// Derives the next round key from the previous one. With words w0 to w3, the three shift-and-XOR
// steps leave w0, w0^w1, w0^w1^w2 and w0^w1^w2^w3, which is the chained XOR of the AES key
// schedule without a loop over words.
VELMORAD_AES inline __m128i ExpandStep(__m128i key, __m128i assist) {
  // Only the top word of the assist value is the rotated, substituted and constant-mixed last key
  // word, so it is copied to all four lanes before the final XOR.
  assist = _mm_shuffle_epi32(assist, 0xff);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

VELMORAD_AES void ExpandKeyNi(const uint8_t key[16], uint8_t roundKeys[176]) {
  __m128i k[11];
  k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  // The round constant must be an immediate, hence the unrolled steps.
  k[1] = ExpandStep(k[0], _mm_aeskeygenassist_si128(k[0], 0x01));
  k[2] = ExpandStep(k[1], _mm_aeskeygenassist_si128(k[1], 0x02));
  k[3] = ExpandStep(k[2], _mm_aeskeygenassist_si128(k[2], 0x04));
  k[4] = ExpandStep(k[3], _mm_aeskeygenassist_si128(k[3], 0x08));
  k[5] = ExpandStep(k[4], _mm_aeskeygenassist_si128(k[4], 0x10));
  k[6] = ExpandStep(k[5], _mm_aeskeygenassist_si128(k[5], 0x20));
  k[7] = ExpandStep(k[6], _mm_aeskeygenassist_si128(k[6], 0x40));
  k[8] = ExpandStep(k[7], _mm_aeskeygenassist_si128(k[7], 0x80));
  // The round constants double in AES's finite field, so 0x80 is followed by 0x1b rather than
  // 0x100, and then by 0x36.
  k[9] = ExpandStep(k[8], _mm_aeskeygenassist_si128(k[8], 0x1b));
  k[10] = ExpandStep(k[9], _mm_aeskeygenassist_si128(k[9], 0x36));
  for (int i = 0; i < 11; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(roundKeys + 16 * i), k[i]);
}

// Encrypts a single block. All loads and the store are unaligned, so the buffers need no alignment
// here, and in may equal out because the input is read in full before the result is written.
VELMORAD_AES void EncryptBlockNi(const uint8_t roundKeys[176], const uint8_t in[16], uint8_t out[16]) {
  const __m128i* rk = reinterpret_cast<const __m128i*>(roundKeys);
  __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), _mm_loadu_si128(rk));
  for (int r = 1; r < 10; ++r) b = _mm_aesenc_si128(b, _mm_loadu_si128(rk + r));
  // The last AES round has no column mixing, hence its own instruction with round key 10.
  b = _mm_aesenclast_si128(b, _mm_loadu_si128(rk + 10));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
}

// Eight counter blocks at a time keep the AES units busy; the 32-bit build has only eight vector
// registers, so it works on four.
constexpr int kLanes = sizeof(void*) == 8 ? 8 : 4;

// The stream's counter blocks from `block` on, handed to `sink` in order.
template <typename Sink>
VELMORAD_AES inline __attribute__((always_inline)) void CtrBlocks(const uint8_t roundKeys[176], uint32_t stream,
                                                                  uint64_t block, size_t blocks, Sink& sink) {
  __m128i rk[11];
  // These are aligned loads: roundKeys must lie on a 16-byte boundary or the processor faults.
  // KeyStream declares its array alignas(16) for this.
  for (int i = 0; i < 11; ++i) rk[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + i);
  // The one sits in the upper 64-bit half, so adding it advances the block index and never carries
  // into the stream id in the lower half.
  const __m128i one = _mm_set_epi64x(1, 0);
  __m128i counter = _mm_set_epi64x(static_cast<long long>(block), static_cast<long long>(stream));
  // With eight lanes, 19 blocks run as two batches of eight here and three single blocks in the
  // loop below.
  while (blocks >= kLanes) {
    __m128i b[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      b[l] = _mm_xor_si128(counter, rk[0]);
      counter = _mm_add_epi64(counter, one);
    }
    // Every lane goes through a round before the next round starts. The lanes do not depend on
    // each other, so the processor can overlap their instructions instead of waiting for each
    // result.
    for (int r = 1; r < 10; ++r) {
      for (int l = 0; l < kLanes; ++l) b[l] = _mm_aesenc_si128(b[l], rk[r]);
    }
    // Blocks leave in lane order, which both sinks rely on, since they only step a pointer
    // forward.
    for (int l = 0; l < kLanes; ++l) sink(_mm_aesenclast_si128(b[l], rk[10]));
    blocks -= kLanes;
  }
  for (; blocks > 0; --blocks) {
    __m128i b = _mm_xor_si128(counter, rk[0]);
    counter = _mm_add_epi64(counter, one);
    for (int r = 1; r < 10; ++r) b = _mm_aesenc_si128(b, rk[r]);
    sink(_mm_aesenclast_si128(b, rk[10]));
  }
}

// Sink that writes blocks one after another. It has no bounds of its own, so out must have room
// for 16 bytes per block requested.
struct StoreBlocks {
  __m128i* out;
  VELMORAD_AES void operator()(__m128i block) { _mm_storeu_si128(out++, block); }
};

// Each block XORed with the data and the complement mask, folded into one difference: zero when the
// data is the stream.
struct FoldDifference {
  const __m128i* data;
  __m128i mask;
  __m128i difference;
  VELMORAD_AES void operator()(__m128i block) {
    // A differing bit stays set through the OR, so a later matching block cannot hide an earlier
    // mismatch. There is no early exit; the whole range is always read.
    difference = _mm_or_si128(difference, _mm_xor_si128(_mm_xor_si128(block, mask), _mm_loadu_si128(data++)));
  }
};

VELMORAD_AES void CtrNi(const uint8_t roundKeys[176], uint32_t stream, uint64_t block, uint8_t* out, size_t blocks) {
  StoreBlocks sink{reinterpret_cast<__m128i*>(out)};
  CtrBlocks(roundKeys, stream, block, blocks, sink);
}

VELMORAD_AES bool CtrNiMatches(const uint8_t roundKeys[176], uint32_t stream, uint64_t block, const uint8_t* data,
                               size_t blocks, uint8_t complementMask) {
  FoldDifference sink{reinterpret_cast<const __m128i*>(data), _mm_set1_epi8(static_cast<char>(complementMask)),
                      _mm_setzero_si128()};
  CtrBlocks(roundKeys, stream, block, blocks, sink);
  // The mask is 0xFFFF only when all 16 bytes of the difference are zero. With zero blocks the
  // difference is never touched and the result is true, which lets Matches go straight on to a
  // short tail.
  return _mm_movemask_epi8(_mm_cmpeq_epi8(sink.difference, _mm_setzero_si128())) == 0xFFFF;
}

// ---- ChaCha20, the portable fallback -------------------------------------------------------------

inline uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline void QuarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  a += b;
  d = Rotl(d ^ a, 16);
  c += d;
  b = Rotl(b ^ c, 12);
  a += b;
  d = Rotl(d ^ a, 8);
  c += d;
  b = Rotl(b ^ c, 7);
}

// Assembles the word from bytes in little-endian order, as ChaCha20 defines it, so p needs no
// alignment.
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Four ChaCha20 blocks side by side, one per vector lane (SSE2 on every x86 processor Windows runs on).
constexpr int kChaChaLanes = 4;
typedef uint32_t Lanes __attribute__((vector_size(16)));

#define VELMORAD_SSE2 __attribute__((target("sse2")))

VELMORAD_SSE2 inline Lanes RotlLanes(Lanes v, int n) { return (v << n) | (v >> (32 - n)); }

// The same steps as QuarterRound on four independent blocks at once; the two must stay in step, or
// Fill would give different bytes depending on the length asked for.
VELMORAD_SSE2 inline void QuarterRoundLanes(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
  a += b;
  d = RotlLanes(d ^ a, 16);
  c += d;
  b = RotlLanes(b ^ c, 12);
  a += b;
  d = RotlLanes(d ^ a, 8);
  c += d;
  b = RotlLanes(b ^ c, 7);
}

// Computes blocks counter to counter + 3. Each vector holds the same state word of all four
// blocks, so the key and constants are repeated across lanes and only the counter differs.
VELMORAD_SSE2 void ChaCha20Blocks4(const uint8_t key[32], uint64_t counter, uint64_t nonce,
                                   uint8_t out[64 * kChaChaLanes]) {
  Lanes s[16];
  const uint32_t constants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 4; ++i) s[i] = Lanes{constants[i], constants[i], constants[i], constants[i]};
  for (int i = 0; i < 8; ++i) {
    const uint32_t k = Load32(key + 4 * i);
    s[4 + i] = Lanes{k, k, k, k};
  }
  for (int l = 0; l < kChaChaLanes; ++l) {
    // The addition is done in 64 bits so that the carry reaches word 13 for each lane separately:
    // from counter 0xFFFFFFFF, lane 0 gets words 0xFFFFFFFF and 0, lane 1 gets 0 and 1.
    const uint64_t c = counter + static_cast<uint64_t>(l);
    s[12][l] = uint32_t(c);
    s[13][l] = uint32_t(c >> 32);
    s[14][l] = uint32_t(nonce);
    s[15][l] = uint32_t(nonce >> 32);
  }
  Lanes x[16];
  for (int i = 0; i < 16; ++i) x[i] = s[i];
  // Ten passes of four column and four diagonal quarter rounds make the 20 rounds.
  for (int i = 0; i < 10; ++i) {
    QuarterRoundLanes(x[0], x[4], x[8], x[12]);
    QuarterRoundLanes(x[1], x[5], x[9], x[13]);
    QuarterRoundLanes(x[2], x[6], x[10], x[14]);
    QuarterRoundLanes(x[3], x[7], x[11], x[15]);
    QuarterRoundLanes(x[0], x[5], x[10], x[15]);
    QuarterRoundLanes(x[1], x[6], x[11], x[12]);
    QuarterRoundLanes(x[2], x[7], x[8], x[13]);
    QuarterRoundLanes(x[3], x[4], x[9], x[14]);
  }
  for (int i = 0; i < 16; ++i) {
    const Lanes v = x[i] + s[i];
    // Turns the word-by-word layout back into consecutive blocks: word 3 of lane 2 goes to byte 64
    // * 2 + 4 * 3 = 140.
    for (int l = 0; l < kChaChaLanes; ++l) Store32(out + 64 * l + 4 * i, v[l]);
  }
}

// Whether `data` equals `expected` XOR `mask` (0 or 0xFF) byte for byte.
bool SameUnderMask(const uint8_t* data, const uint8_t* expected, size_t length, uint8_t mask) {
  uint8_t diff = 0;
  // With mask 0xFF, an expected 0x3C and a stored 0xC3 give 0x3C ^ 0xC3 ^ 0xFF = 0, a match.
  // Length 0 counts as equal.
  for (size_t i = 0; i < length; ++i) diff |= static_cast<uint8_t>(data[i] ^ expected[i] ^ mask);
  return diff == 0;
}

}  // namespace

namespace detail {

// Executes AES instructions without asking the processor first, so ProcessorHasAes must hold
// before this or Aes128EncryptBlock is called.
void Aes128ExpandKey(const uint8_t key[16], uint8_t roundKeys[176]) { ExpandKeyNi(key, roundKeys); }

void Aes128EncryptBlock(const uint8_t roundKeys[176], const uint8_t in[16], uint8_t out[16]) {
  EncryptBlockNi(roundKeys, in, out);
}

void ChaCha20Block(const uint8_t key[32], uint64_t counter, uint64_t nonce, uint8_t out[64]) {
  uint32_t s[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) s[4 + i] = Load32(key + 4 * i);
  s[12] = uint32_t(counter);
  s[13] = uint32_t(counter >> 32);
  s[14] = uint32_t(nonce);
  s[15] = uint32_t(nonce >> 32);
  uint32_t x[16];
  std::memcpy(x, s, sizeof x);
  for (int i = 0; i < 10; ++i) {
    QuarterRound(x[0], x[4], x[8], x[12]);
    QuarterRound(x[1], x[5], x[9], x[13]);
    QuarterRound(x[2], x[6], x[10], x[14]);
    QuarterRound(x[3], x[7], x[11], x[15]);
    QuarterRound(x[0], x[5], x[10], x[15]);
    QuarterRound(x[1], x[6], x[11], x[12]);
    QuarterRound(x[2], x[7], x[8], x[13]);
    QuarterRound(x[3], x[4], x[9], x[14]);
  }
  // Adding the starting state back is part of the cipher; without it the rounds could be run
  // backwards from the output to the key.
  for (int i = 0; i < 16; ++i) Store32(out + 4 * i, x[i] + s[i]);
}

}  // namespace detail

// The null algorithm handle goes with the system-preferred flag. When this returns false, the
// contents of key must not be used.
bool NewEraseKey(EraseKey* key) {
  return BCRYPT_SUCCESS(
      BCryptGenRandom(nullptr, key->data(), static_cast<ULONG>(key->size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool KeyStream::ProcessorHasAes() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  // SSE4.1 is required as well as AES because the AES functions are compiled for both, so the
  // compiler may use either in them.
  constexpr unsigned kSse41 = 1u << 19, kAes = 1u << 25;
  return (ecx & (kSse41 | kAes)) == (kSse41 | kAes);
}

KeyStream::KeyStream(const EraseKey& key)
    : KeyStream(key, ProcessorHasAes() ? Backend::Aes128Ctr : Backend::ChaCha20) {}

// Takes the backend as given, so Aes128Ctr may be passed only where the processor supports it. AES
// uses the first 16 bytes of the key, ChaCha20 all 32.
KeyStream::KeyStream(const EraseKey& key, Backend backend) : backend_(backend), key_(key) {
  if (backend_ == Backend::Aes128Ctr) detail::Aes128ExpandKey(key_.data(), aesRoundKeys_.data());
}

void KeyStream::Fill(uint32_t stream, uint64_t offset, uint8_t* out, size_t length) const {
  if (backend_ == Backend::Aes128Ctr) {
    // For offset 64 and length 100, blocks 4 to 9 give 96 bytes and the first 4 bytes of block 10
    // complete the range.
    const size_t whole = length / 16;
    CtrNi(aesRoundKeys_.data(), stream, offset / 16, out, whole);
    if (size_t rest = length % 16) {
      alignas(16) uint8_t block[16];
      CtrNi(aesRoundKeys_.data(), stream, offset / 16 + whole, block, 1);
      std::memcpy(out + whole * 16, block, rest);
    }
    return;
  }
  // The division drops any remainder, which is why the offset has to start on a 64-byte block.
  uint64_t counter = offset / 64;
  size_t done = 0;
  static const bool kHasSse2 = ProcessorHasSse2();
  // A length of 600 takes two four-block steps (512 bytes), one single block (64) and 24 bytes of
  // a last block. All three paths continue the same counter, so the split does not show in the
  // output.
  while (kHasSse2 && length - done >= 64 * kChaChaLanes) {
    ChaCha20Blocks4(key_.data(), counter, stream, out + done);
    counter += kChaChaLanes;
    done += 64 * kChaChaLanes;
  }
  while (length - done >= 64) {
    detail::ChaCha20Block(key_.data(), counter++, stream, out + done);
    done += 64;
  }
  if (done < length) {
    // The last block is generated in full on the side, so nothing is written past out + length.
    uint8_t block[64];
    detail::ChaCha20Block(key_.data(), counter, stream, block);
    std::memcpy(out + done, block, length - done);
  }
}

bool KeyStream::Matches(uint32_t stream, uint64_t offset, const uint8_t* data, size_t length, bool complement) const {
  const uint8_t mask = complement ? 0xFF : 0x00;
  if (backend_ == Backend::Aes128Ctr) {
    const size_t whole = length / 16;
    if (!CtrNiMatches(aesRoundKeys_.data(), stream, offset / 16, data, whole, mask)) return false;
    if (size_t rest = length % 16) {
      alignas(16) uint8_t block[16];
      CtrNi(aesRoundKeys_.data(), stream, offset / 16 + whole, block, 1);
      return SameUnderMask(data + whole * 16, block, rest, mask);
    }
    return true;
  }
  // ChaCha20 has no such shortcut: it is generated a few blocks at a time into the cache and compared.
  uint8_t expected[64 * kChaChaLanes];
  // Each step is 256 bytes, so offset + done keeps the alignment Fill needs; only the last piece
  // can be shorter. An empty range matches.
  for (size_t done = 0; done < length; done += sizeof expected) {
    const size_t n = std::min(sizeof expected, length - done);
    Fill(stream, offset + done, expected, n);
    if (!SameUnderMask(data + done, expected, n, mask)) return false;
  }
  return true;
}

}  // namespace velmorad
