#include "components/engine/byte_compare.h"

#include <cpuid.h>
#include <emmintrin.h>

#include <cstring>

namespace velmorad {

namespace {

#define VELMORAD_SSE2 __attribute__((target("sse2")))

// Folds a ^ b over the range into one vector: four loads a step keep the loads in flight.
// `bStride` 0 compares every block of `a` with the one block at `b`.
VELMORAD_SSE2 bool SameBlocksSse2(const uint8_t* a, const uint8_t* b, size_t blocks, size_t bStride) {
  const __m128i* x = reinterpret_cast<const __m128i*>(a);
  const uint8_t* y = b;
  __m128i diff = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= blocks; i += 4, y += 4 * bStride) {
    const __m128i d0 = _mm_xor_si128(_mm_loadu_si128(x + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
    const __m128i d1 =
        _mm_xor_si128(_mm_loadu_si128(x + i + 1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + bStride)));
    const __m128i d2 =
        _mm_xor_si128(_mm_loadu_si128(x + i + 2), _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * bStride)));
    const __m128i d3 =
        _mm_xor_si128(_mm_loadu_si128(x + i + 3), _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 3 * bStride)));
    diff = _mm_or_si128(diff, _mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3)));
  }
  for (; i < blocks; ++i, y += bStride) {
    diff =
        _mm_or_si128(diff, _mm_xor_si128(_mm_loadu_si128(x + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(y))));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF;
}

// The portable loop, word by word, for the tail and for processors without SSE2.
bool SameWords(const uint8_t* a, const uint8_t* b, size_t length, size_t bStride) {
  uint32_t diff = 0;
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    uint32_t x, y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + (bStride ? i : i % 16), 4);
    diff |= x ^ y;
  }
  for (; i < length; ++i) diff |= a[i] ^ b[bStride ? i : i % 16];
  return diff == 0;
}

// b is either a range as long as a (bStride 16) or one 16-byte block repeated (bStride 0).
bool Same(const uint8_t* a, const uint8_t* b, size_t length, size_t bStride) {
  static const bool kHasSse2 = ProcessorHasSse2();
  if (!kHasSse2) return SameWords(a, b, length, bStride);
  const size_t blocks = length / 16;
  const size_t done = blocks * 16;
  return SameBlocksSse2(a, b, blocks, bStride) && SameWords(a + done, bStride ? b + done : b, length - done, bStride);
}

}  // namespace

bool ProcessorHasSse2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & (1u << 26)) != 0;
}

bool AllBytesAre(const uint8_t* data, size_t length, uint8_t value) {
  uint8_t block[16];
  std::memset(block, value, sizeof block);
  return Same(data, block, length, 0);
}

bool SameBytes(const uint8_t* a, const uint8_t* b, size_t length) { return Same(a, b, length, 16); }

}  // namespace velmorad
