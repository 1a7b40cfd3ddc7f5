/*
 * Defines the process-wide atomics, which start out null, zero or false.
 */
#include "app/shared_state.h"

namespace app {

std::atomic<ProgressCallback> progressCallback{nullptr};
std::atomic<void*> callbackContext{nullptr};
std::atomic<std::uint32_t> formatDeviceNumber{0};
std::atomic<bool> formatFailed{false};

}  // namespace app
