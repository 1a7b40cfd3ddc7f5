/*
 * Replaces the process-wide formatter while the object lives and puts the previous one back on
 * destruction, so nested fakes must end in reverse order. Each format takes the next queued
 * outcome, is recorded, plays the set percentages through the callback and then reports its end.
 * mutex_ guards the script and the records but is not held during callbacks or pauses, so formats
 * can overlap and a callback may use the fake.
 */
#include "platform/simulated_machine/fake_formatter.h"

#include <algorithm>

namespace simulated {

FakeFormatter::FakeFormatter(SimulatedMachine* machine)
    : machine_(machine), previous_(platform::SetFormatterForTesting(this)) {}

FakeFormatter::~FakeFormatter() { platform::SetFormatterForTesting(previous_); }

void FakeFormatter::SetProgress(std::vector<DWORD> percentages, DWORD pauseMilliseconds) {
  std::lock_guard guard(mutex_);
  percentages_ = std::move(percentages);
  pauseMilliseconds_ = pauseMilliseconds;
}

void FakeFormatter::QueueOutcome(FormatOutcome outcome) {
  std::lock_guard guard(mutex_);
  outcomes_.push_back(outcome);
}

void FakeFormatter::FailLabels(bool fail) {
  std::lock_guard guard(mutex_);
  failLabels_ = fail;
}

std::vector<FormatRequest> FakeFormatter::Formats() const {
  std::lock_guard guard(mutex_);
  return formats_;
}

std::vector<LabelRequest> FakeFormatter::Labels() const {
  std::lock_guard guard(mutex_);
  return labels_;
}

int FakeFormatter::MostAtOnce() const {
  std::lock_guard guard(mutex_);
  return mostAtOnce_;
}

bool FakeFormatter::FormatEx(const std::wstring& root, DWORD media, const std::wstring& fileSystem,
                             const std::wstring& label, bool quickFormat, DWORD clusterSize,
                             platform::FormatProgressCallback callback) {
  FormatOutcome outcome = FormatOutcome::Succeeds;
  std::vector<DWORD> percentages;
  DWORD pause = 0;
  {
    std::lock_guard guard(mutex_);
    // Outcomes are used in the order queued; with none left, a format succeeds.
    if (!outcomes_.empty()) {
      outcome = outcomes_.front();
      outcomes_.erase(outcomes_.begin());
    }
    // Leaves before anything is recorded, counted as running or reported to the callback.
    if (outcome == FormatOutcome::LibraryMissing) return false;
    formats_.push_back({root, media, fileSystem, label, quickFormat, clusterSize});
    // Two overlapping formats raise running_ to 2, and mostAtOnce_ keeps that peak.
    mostAtOnce_ = std::max(mostAtOnce_, ++running_);
    percentages = percentages_;
    pause = pauseMilliseconds_;
  }
  for (DWORD percent : percentages) {
    if (callback) callback(platform::kFormatCommandProgress, 0, &percent);
    if (pause) ::Sleep(pause);
  }
  const bool succeeded = outcome == FormatOutcome::Succeeds;
  // A formatted volume has a file system, and with it the label given to the format.
  if (succeeded && machine_) machine_->SetVolumeLabelAt(root, label);
  {
    std::lock_guard guard(mutex_);
    // Lowered before the final callback, so a format started from there does not count as
    // overlapping this one.
    --running_;
  }
  // EndsUnsaid skips the final report, yet the call still returns true.
  if (outcome != FormatOutcome::EndsUnsaid && callback) {
    BOOLEAN success = succeeded ? TRUE : FALSE;
    callback(platform::kFormatCommandDone, 0, &success);
  }
  return true;
}

BOOL FakeFormatter::SetVolumeLabel(const std::wstring& root, const std::wstring& label) {
  bool fail = false;
  {
    std::lock_guard guard(mutex_);
    // Recorded before the outcome is decided, so failed requests are listed too.
    labels_.push_back({root, label});
    fail = failLabels_;
  }
  if (fail) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (machine_ && !machine_->SetVolumeLabelAt(root, label)) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

}  // namespace simulated
