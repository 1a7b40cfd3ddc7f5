// Where a job's progress goes: the engine's progress callback and its context (the progress display).
// The worker and the format step send their status codes the same way, with no bytes and no speed.
#pragma once

#include <cstdint>

#include "components/engine/TVRVelmorad.h"

namespace shredding {

struct ProgressSink {
  TVRProgressCallback callback = nullptr;
  void* context = nullptr;

  void Report(std::uint32_t deviceNumber, int code) const {
    if (callback) callback(context, deviceNumber, code, 0, 0, 0.0);
  }
};

}  // namespace shredding
