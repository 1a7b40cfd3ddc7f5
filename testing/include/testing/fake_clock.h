// A clock for tests: time stands still until a sleep or advance() moves it, and sleeping returns at once
// (after yielding, so other threads get on). Installs itself process-wide for its lifetime.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace testing_support {

class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(std::int64_t startSeconds = 1'700'000'000) : nowMilliseconds_(startSeconds * 1000) {
    platform::SetClockForTesting(this);
  }
  ~FakeClock() override { platform::SetClockForTesting(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  std::int64_t NowSeconds() override { return nowMilliseconds_.load() / 1000; }
  std::int64_t NowMilliseconds() override { return nowMilliseconds_.load(); }
  void SleepMilliseconds(DWORD milliseconds) override {
    nowMilliseconds_ += milliseconds;
    sleptMilliseconds_ += milliseconds;
    ::Sleep(0);
  }

  void advance(std::int64_t milliseconds) { nowMilliseconds_ += milliseconds; }
  std::int64_t sleptMilliseconds() const { return sleptMilliseconds_.load(); }

 private:
  std::atomic<std::int64_t> nowMilliseconds_;
  std::atomic<std::int64_t> sleptMilliseconds_{0};
};

}  // namespace testing_support
