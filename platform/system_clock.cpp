/*
 * Reads the time and sleeps through Windows behind the Clock interface; SystemClock() looks for an
 * installed replacement on each call and otherwise gives the static Windows clock.
 */
#include <atomic>
#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

class Win32Clock final : public Clock {
 public:
  std::int64_t NowSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  std::int64_t NowMilliseconds() override {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // FILETIME counts 100 ns ticks from 1601; taking this off moves zero to 1970, and 10000 ticks
    // past it give 1 millisecond.
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    return (ticks - kTicksFrom1601To1970) / 10000;
  }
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
