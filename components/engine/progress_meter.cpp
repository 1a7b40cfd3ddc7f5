#include "components/engine/progress_meter.h"

namespace velmorad {

ProgressMeter::ProgressMeter(uint64_t totalBytes, uint64_t startMs) : total_(totalBytes) {
  samples_.push_back({startMs, 0});
}

void ProgressMeter::Add(uint64_t bytes, uint64_t nowMs) {
  done_ += bytes;
  if (done_ > total_) done_ = total_;
  if (!samples_.empty() && samples_.back().ms == nowMs) {
    samples_.back().bytes = done_;
  } else {
    samples_.push_back({nowMs, done_});
  }
  Prune(nowMs);
}

// Keeps the latest sample at or before the window's start as its base, so the speed covers the last
// kWindowMs and falls to zero when the device stops acknowledging.
void ProgressMeter::Prune(uint64_t nowMs) {
  if (nowMs < kWindowMs) return;
  while (samples_.size() >= 2 && samples_[1].ms <= nowMs - kWindowMs) samples_.pop_front();
}

ProgressReport ProgressMeter::Report(uint64_t nowMs) {
  Prune(nowMs);
  ProgressReport r;
  int percent = total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_);
  if (percent < lastPercent_) percent = lastPercent_;
  lastPercent_ = percent;
  r.percent = percent;
  r.bytesLeft = total_ - done_;
  const Sample& first = samples_.front();
  if (nowMs > first.ms) {
    r.speedMBps = static_cast<double>(done_ - first.bytes) / 1048576.0 * 1000.0 / static_cast<double>(nowMs - first.ms);
  }
  return r;
}

}  // namespace velmorad
