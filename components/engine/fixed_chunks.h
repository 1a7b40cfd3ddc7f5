// Reference chunks of a fixed pattern, shared by every erasure of the process: sticks that check the
// same three-byte pattern check it against one chunk. Each chunk lives while a job uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "components/engine/pass_plan.h"

namespace velmorad {

// Page-aligned bytes of the fixed pass `pass` from offset 0 on, `length` of them; null when out of
// memory.
std::shared_ptr<const uint8_t> SharedFixedChunk(const PassPattern& pass, uint32_t length);

}  // namespace velmorad
