// Turns the bytes a job has finished into what the progress callback shows: percent over the whole
// job (never decreasing, never above 100), bytes left, and the speed the device acknowledged over the
// last seconds, so a burst into a cache cannot inflate it for long.
#pragma once

#include <cstdint>
#include <deque>

namespace velmorad {

struct ProgressReport {
  int percent = 0;
  uint64_t bytesLeft = 0;
  double speedMBps = 0.0;
};

class ProgressMeter {
 public:
  explicit ProgressMeter(uint64_t totalBytes, uint64_t startMs);

  // Bytes the device has acknowledged (written, or read and checked).
  void Add(uint64_t bytes, uint64_t nowMs);
  ProgressReport Report(uint64_t nowMs);

  static constexpr uint64_t kWindowMs = 3000;

 private:
  struct Sample {
    uint64_t ms;
    uint64_t bytes;
  };
  void Prune(uint64_t nowMs);

  uint64_t total_;
  uint64_t done_ = 0;
  int lastPercent_ = 0;
  std::deque<Sample> samples_;
};

}  // namespace velmorad
