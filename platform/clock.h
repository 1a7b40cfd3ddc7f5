// The seam for time: the current time in seconds since 1970-01-01 UTC, and sleeping. Tests install a
// fake whose sleeps advance its own time at once, so waits of seconds cost nothing.
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowSeconds() = 0;
  // Milliseconds since 1970-01-01 UTC, for rates measured over seconds.
  virtual std::int64_t NowMilliseconds() { return NowSeconds() * 1000; }
  virtual void SleepMilliseconds(DWORD milliseconds) = 0;
};

// The process-wide clock: the system's unless a test has replaced it.
Clock& SystemClock();

// Replaces the process-wide clock (none restores the system's). For tests only.
void SetClockForTesting(Clock* clock);

}  // namespace platform
