/*
 * Keeps device numbers in a queue and hands them out from the front until a deadline passes.
 * ShowSlice and ShowAll share one loop and differ only in that deadline.
 */
#include "app/progress/pending_rows.h"

#include <algorithm>

namespace progress {

bool PendingRows::Add(std::uint32_t deviceNumber) {
  const bool first = waiting_.empty();
  // A number that waits already keeps its place.
  if (std::find(waiting_.begin(), waiting_.end(), deviceNumber) == waiting_.end()) waiting_.push_back(deviceNumber);
  return first;
}

bool PendingRows::ShowSlice(const std::function<void(std::uint32_t)>& show,
                            std::chrono::steady_clock::duration budget) {
  return ShowUntil(show, std::chrono::steady_clock::now() + budget);
}

void PendingRows::ShowAll(const std::function<void(std::uint32_t)>& show) {
  ShowUntil(show, std::chrono::steady_clock::time_point::max());
}

bool PendingRows::ShowUntil(const std::function<void(std::uint32_t)>& show,
                            std::chrono::steady_clock::time_point until) {
  while (!waiting_.empty()) {
    // Taken off before it is shown: showing a row may run messages that add it again.
    const std::uint32_t deviceNumber = waiting_.front();
    waiting_.pop_front();
    show(deviceNumber);
    // The clock is read only after a row was shown, so even a zero budget gets one row done.
    if (std::chrono::steady_clock::now() >= until) break;
  }
  return !waiting_.empty();
}

}  // namespace progress
