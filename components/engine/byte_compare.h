// Comparisons of whole chunks read back: SSE2 wherever the processor has it (the 32-bit build may not
// assume it), a portable loop otherwise. Unlike memcmp they only say equal or not, so they need no
// early exit and run at the speed of memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmorad {

bool ProcessorHasSse2();

// Whether every byte of data is `value`.
bool AllBytesAre(const uint8_t* data, size_t length, uint8_t value);
// Whether the two ranges hold the same bytes.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t length);

}  // namespace velmorad
