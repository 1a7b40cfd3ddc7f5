/*
 * Gives the program its time and sleep through one process-wide clock, which reads whole seconds
 * from std::time and blocks in Sleep unless a replacement pointer is set.
 */
#include <atomic>
#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

class Win32Clock final : public Clock {
 public:
  std::int64_t NowSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  void SleepMilliseconds(DWORD milliseconds) override { ::Sleep(milliseconds); }
};

Win32Clock win32Clock;
std::atomic<Clock*> replacement{nullptr};

}  // namespace

Clock& SystemClock() {
  Clock* clock = replacement.load();
  return clock ? *clock : win32Clock;
}

void SetClockForTesting(Clock* clock) { replacement.store(clock); }

}  // namespace platform
