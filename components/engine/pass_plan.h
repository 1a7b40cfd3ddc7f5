// What each write pass of an erasure puts on the disk: the planner turns a method number into its
// passes, and FillPass computes the bytes a pass has at any offset (for writing and for verifying).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/engine/key_stream.h"

namespace velmorad {

enum class PassKind : int {
  Fixed = 0,       // a byte, or a three-byte pattern, repeated from offset 0 on
  Random = 1,      // the keyed stream `stream`
  Complement = 2,  // the bitwise complement of the keyed stream `stream`
};

struct PassPattern {
  PassKind kind = PassKind::Fixed;
  uint8_t bytes[3] = {0, 0, 0};  // Fixed: bytes[offset % period]
  uint8_t period = 1;            // 1 or 3
  uint32_t stream = 0;           // Random and Complement
};

// Stream ids the planner and the capacity probe draw from; random passes use 1, 2, 3, ...
inline constexpr uint32_t kPlanStream = 0xFFFFFF00u;
inline constexpr uint32_t kProbeStream = 0xFFFFFF01u;

// The passes of method `algorithm` for this erasure (its random bytes and shuffles come from `keys`),
// or an empty list for a number that is no method.
std::vector<PassPattern> PlanPasses(int algorithm, const KeyStream& keys);

// The 27 fixed patterns of the 35-pass method, in the paper's order (before the per-erasure shuffle).
std::vector<PassPattern> ThirtyFivePassFixedPatterns();

// Writes the bytes pass `pass` has at [offset, offset + length); offset is a multiple of 64.
void FillPass(const PassPattern& pass, const KeyStream& keys, uint64_t offset, uint8_t* out, size_t length);

}  // namespace velmorad
