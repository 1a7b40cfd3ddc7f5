/*
 * Both objects are function-local statics, constructed on first use and shared process-wide.
 */
#include "shredding/format_state.h"

namespace shredding {

std::mutex& FormatLock() {
  static std::mutex lock;
  return lock;
}

FormatCallbackState& CurrentFormat() {
  static FormatCallbackState state;
  return state;
}

}  // namespace shredding
