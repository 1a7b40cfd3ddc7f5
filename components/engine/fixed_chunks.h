// Chunks of a fixed pattern, shared by every erasure of the process: a zero pass of 32 sticks writes
// from one chunk of zeros rather than from 32, and a three-byte pattern is checked against one
// reference. Each chunk lives while a job uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "components/engine/pass_plan.h"

namespace velmorad {

// Page-aligned bytes of the fixed pass `pass` from offset 0 on, `length` of them; null when out of
// memory.
std::shared_ptr<const uint8_t> SharedFixedChunk(const PassPattern& pass, uint32_t length);

}  // namespace velmorad
