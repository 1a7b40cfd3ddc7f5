/*
 * Reduces the drive records to one summary under the table's lock and turns that summary into a
 * state and a value of the window's taskbar button. Show passes a summary to Apply only when it
 * differs from the last one, which it remembers. OnButtonCreated fetches the taskbar object anew
 * through Connect and applies the remembered summary again, because a new button knows nothing of
 * the old one's state. Without a taskbar object Apply returns at once, but Show still remembers,
 * so a later button starts with the latest summary.
 */
#include "app/progress/taskbar_progress.h"

#include <algorithm>

#include "framework/trace.h"

namespace progress {

ErasureSummary SummariseErasures(discovery::DriveTable& table) {
  ErasureSummary summary;
  long long percentSum = 0;
  std::int64_t lastStart = 0;
  framework::CriticalSectionGuard guard(table.lock);
  const std::vector<discovery::DriveRecordPtr> records = table.records();
  for (const discovery::DriveRecordPtr& record : records) {
    const discovery::DriveState state = record->state.load();
    if (state == discovery::DriveState::Busy || state == discovery::DriveState::Lost) {
      ++summary.running;
      // The clamp keeps the mean within the 0 to 100 that Apply passes with a total of 100. Two
      // running records at 40 and 61 give 101 / 2 = 50, the half dropped.
      percentSum += std::clamp(record->progress, 0, 100);
    }
    if (record->status != discovery::ErasureStatus::None) lastStart = std::max(lastStart, record->startTime);
  }
  // A second loop, because lastStart is final only once every record has been seen. With starts at
  // 100 and 200, a failure that ended at 150 is passed over and one that ended at 200 counts.
  for (const discovery::DriveRecordPtr& record : records) {
    if (record->endTime < lastStart) continue;
    if (record->status == discovery::ErasureStatus::Failed) summary.failedSinceLastStart = true;
    if (record->status == discovery::ErasureStatus::Aborted) summary.abortedSinceLastStart = true;
  }
  if (summary.running > 0) summary.meanPercent = static_cast<int>(percentSum / summary.running);
  return summary;
}

TaskbarProgress::TaskbarProgress(HWND window) : window_(window) { Connect(); }

TaskbarProgress::TaskbarProgress(HWND window, framework::com_ptr<ITaskbarList3> taskbar)
    : window_(window), taskbar_(std::move(taskbar)) {}

UINT TaskbarProgress::ButtonCreatedMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

void TaskbarProgress::Connect() {
  framework::com_ptr<ITaskbarList3> taskbar;
  HRESULT result =
      ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, taskbar.put_void());
  if (SUCCEEDED(result)) result = taskbar->HrInit();
  if (FAILED(result)) {
    framework::Trace(L"Taskbar progress not available: 0x%08lX", static_cast<unsigned long>(result));
    taskbar_.reset();
    return;
  }
  taskbar_ = std::move(taskbar);
}

void TaskbarProgress::OnButtonCreated() {
  Connect();
  if (anyShown_) Apply(shown_);
}

void TaskbarProgress::Show(const ErasureSummary& summary) {
  if (anyShown_ && summary == shown_) return;
  shown_ = summary;
  anyShown_ = true;
  Apply(summary);
}

void TaskbarProgress::Apply(const ErasureSummary& summary) {
  if (!taskbar_ || !window_) return;
  if (summary.running == 0) {
    if (!summary.failedSinceLastStart && !summary.abortedSinceLastStart) {
      taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
      return;
    }
    // The button keeps saying that the last erasures did not all end well, until the next start.
    taskbar_->SetProgressValue(window_, 100, 100);
    taskbar_->SetProgressState(window_, summary.failedSinceLastStart ? TBPF_ERROR : TBPF_PAUSED);
    return;
  }
  // The value first: some shells show the state only once a value is set.
  taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(summary.meanPercent), 100);
  taskbar_->SetProgressState(window_, summary.failedSinceLastStart ? TBPF_ERROR : TBPF_NORMAL);
}

}  // namespace progress
