// The system formatter's progress callback has no context argument, so the disk being formatted and its
// failure flag have to be process-wide. Formats run one at a time: whoever formats holds FormatLock()
// for the whole format, and only then reads or writes CurrentFormat().
#pragma once

#include <cstdint>
#include <mutex>

namespace shredding {

struct FormatCallbackState {
  std::uint32_t deviceNumber = 0;  // the disk whose volume is being formatted
  bool failed = false;             // the formatter reported a failure
};

std::mutex& FormatLock();
// Under FormatLock() only.
FormatCallbackState& CurrentFormat();

}  // namespace shredding
