// The disks whose rows wait to be written anew from their records, oldest first, each once. When many
// erasures report in the same second, the window writes their rows in short slices between its other
// messages instead of all in one go, so that a click or a paint never waits behind a whole burst.
//
// Window's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

namespace progress {

class PendingRows {
 public:
  // Adds the disk unless it waits already. True when nothing waited before: the caller then asks for
  // a slice.
  bool Add(std::uint32_t deviceNumber);
  // Hands waiting disks to `show`, oldest first, until none is left or `budget` has passed since the
  // call; at least one is shown. True when disks are left for another slice.
  bool ShowSlice(const std::function<void(std::uint32_t)>& show, std::chrono::steady_clock::duration budget);
  // Hands every waiting disk to `show`.
  void ShowAll(const std::function<void(std::uint32_t)>& show);
  bool Empty() const noexcept { return waiting_.empty(); }

 private:
  bool ShowUntil(const std::function<void(std::uint32_t)>& show, std::chrono::steady_clock::time_point until);

  std::deque<std::uint32_t> waiting_;
};

}  // namespace progress
