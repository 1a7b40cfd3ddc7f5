// The system formatter's progress callback has no context argument, so the disk being formatted, where
// its progress goes and the format's outcome have to be process-wide. Formats run one at a time:
// whoever formats holds FormatLock() for the whole format, and only then reads or writes
// CurrentFormat(); the callback writes only the two outcome flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "shredding/progress_sink.h"

namespace shredding {

struct FormatCallbackState {
  std::uint32_t deviceNumber = 0;   // the disk whose volume is being formatted
  ProgressSink progress;            // where the format's percentages go
  std::atomic<bool> done{false};    // the formatter said that the format has ended
  std::atomic<bool> failed{false};  // ... and that it failed
};

std::mutex& FormatLock();
// Under FormatLock() only.
FormatCallbackState& CurrentFormat();

}  // namespace shredding
