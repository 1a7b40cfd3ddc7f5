#include "app/progress/progress_callback.h"

#include <limits>

#include "framework/critical_section.h"
#include "framework/trace.h"
#include "messaging/window_messages.h"
#include "platform/clock.h"

namespace progress {
namespace {

using discovery::DriveRecord;
using discovery::DriveState;
using discovery::ErasureStatus;

constexpr int kFormatStarted = 300;
constexpr int kFormatEnded = 400;
constexpr double kBytesPerMegabyte = 1048576.0;

// Between two tries for the lock a waiting worker gives way to everybody else; the priority it came
// with is kept to be restored.
constexpr int kNotLowered = THREAD_PRIORITY_ERROR_RETURN;
thread_local int priorityBeforeWaiting = kNotLowered;
void LowerPriority() {
  if (priorityBeforeWaiting == kNotLowered) priorityBeforeWaiting = ::GetThreadPriority(::GetCurrentThread());
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

// Takes the table's lock by polling. A thread that had to wait is back at the priority it came with
// before it does anything under the lock, so that it cannot hold the lock while everybody else runs
// first. One that got the lock at once makes no system call for its priority.
void EnterLock(discovery::DriveTable& table) {
  priorityBeforeWaiting = kNotLowered;
  table.enterLockPolling(&LowerPriority);
  if (priorityBeforeWaiting != kNotLowered) ::SetThreadPriority(::GetCurrentThread(), priorityBeforeWaiting);
}

void EndRun(DriveRecord& record, DriveState state, ErasureStatus status, int code, std::int64_t now) {
  record.state = state;
  record.status = status;
  record.statusCode = code;
  record.endTime = now;
}

// The engine's percent, with its bytes left and the speed of its last seconds.
bool ApplyPercent(DriveRecord& record, int percent, unsigned long long bytesLeft, double speed, std::int64_t now) {
  // One display update per second of the clock: the engine calls far more often.
  if (now - record.lastUpdateTime < 1) return false;
  record.lastUpdateTime = now;
  record.progress = percent;
  if (speed > 0) {
    const double samples = static_cast<double>(record.speedSamples);
    record.avgSpeed = (speed + samples * record.avgSpeed) / (samples + 1);
  }
  ++record.speedSamples;
  record.elapsedSeconds = now - record.startTime;
  if (record.avgSpeed > 0) {
    // A mean below one byte per second gives no estimate: the column keeps what it showed.
    const double bytesPerSecond = record.avgSpeed * kBytesPerMegabyte;
    if (bytesPerSecond >= 1.0) {
      const auto perSecond = bytesPerSecond >= 1.8e19 ? std::numeric_limits<unsigned long long>::max()
                                                      : static_cast<unsigned long long>(bytesPerSecond);
      const unsigned long long seconds = bytesLeft / perSecond;
      constexpr auto kLongest = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
      record.secondsLeft = static_cast<std::int64_t>(seconds > kLongest ? kLongest : seconds);
    }
  }
  return true;
}

}  // namespace

CodeOutcome ApplyProgressCode(DriveRecord& record, int code, unsigned long long bytesLeft, double speed,
                              std::int64_t now) {
  CodeOutcome outcome;
  outcome.changed = true;
  if (code == TVR_SHRED_OK) {
    record.progress = 100;
    record.secondsLeft = 0;
    EndRun(record, DriveState::Done, ErasureStatus::Erased, code, now);
  } else if (code == kFormatStarted) {
    record.state = DriveState::Busy;
    record.status = ErasureStatus::Formatting;
    record.statusCode = code;
    // A format cannot be aborted.
    record.buttonDisabled = 1;
  } else if (code > kFormatStarted && code < kFormatEnded) {
    record.progress = code - kFormatStarted;
  } else if (code == kFormatEnded) {
    record.buttonDisabled = 0;
    EndRun(record, DriveState::Done, ErasureStatus::Erased, code, now);
  } else if (code == TVR_SHRED_ABORTED) {
    EndRun(record, DriveState::Aborted, ErasureStatus::Aborted, code, now);
  } else if (code < 0) {
    outcome.failed = true;
    record.state = DriveState::Done;
    record.endTime = now;
    // A disk that has gone (its record is stale) keeps its row's texts until the row goes with it.
    if (!record.stale) {
      record.status = ErasureStatus::Failed;
      record.statusCode = code;
    }
  } else {
    outcome.changed = ApplyPercent(record, code, bytesLeft, speed, now);
  }
  return outcome;
}

namespace {

struct CallOutcome {
  CodeOutcome code;
  HWND window = nullptr;  // to be told, taken under the lock
};

CallOutcome ApplyUnderLock(ProgressDisplay& display, unsigned int id, int code, unsigned long long bytesLeft,
                           double speed) {
  CallOutcome outcome;
  discovery::DriveTable& table = *display.table;
  EnterLock(table);
  framework::EnteredCriticalSection held(table.lock);
  discovery::DriveRecordPtr record = table.findByDeviceNumber(id);
  if (!record) return outcome;
  outcome.code = ApplyProgressCode(*record, code, bytesLeft, speed, platform::SystemClock().NowSeconds());
  // One request per record on its way at a time: the window shows whatever the record holds when it
  // gets there, so later changes ride along with it.
  if (outcome.code.changed && display.window && !record->repaintPosted) {
    record->repaintPosted = 1;
    outcome.window = display.window;
  }
  return outcome;
}

}  // namespace

void __stdcall ShredProgressCallback(void* context, unsigned int id, int code, unsigned long long bytesLeft,
                                     unsigned long long /*reserved*/, double speed) {
  auto* display = static_cast<ProgressDisplay*>(context);
  if (!display || !display->table) return;
  const CallOutcome outcome = ApplyUnderLock(*display, id, code, bytesLeft, speed);
  if (outcome.code.failed) framework::Trace(L"DeviceNumber: %u Failed", id);
  if (!outcome.window || ::PostMessageW(outcome.window, WM_DRIVE_PROGRESS, id, 0)) return;
  // The window's queue is full (or it is gone): the next call tries again.
  EnterLock(*display->table);
  framework::EnteredCriticalSection held(display->table->lock);
  if (discovery::DriveRecordPtr record = display->table->findByDeviceNumber(id)) record->repaintPosted = 0;
}

shredding::ProgressSink MakeProgressSink(ProgressDisplay& display) noexcept {
  return shredding::ProgressSink{&ShredProgressCallback, &display};
}

void BeginErasure(DriveRecord& record, std::int64_t now) {
  record.state = DriveState::Busy;
  record.abortRequested = 0;
  record.status = ErasureStatus::Processing;
  record.statusCode = 0;
  record.resultCode = -1;
  record.progress = 0;
  record.avgSpeed = 0.0;
  record.speedSamples = 0;
  record.startTime = now;
  record.lastUpdateTime = 0;
  record.elapsedSeconds = -1;
  record.secondsLeft = -1;
  record.buttonDisabled = 0;
}

void RequestAbort(DriveRecord& record) {
  record.status = ErasureStatus::Aborting;
  record.abortRequested = 1;
}

}  // namespace progress
