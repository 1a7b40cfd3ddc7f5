#include "app/progress/progress_callback.h"

#include <algorithm>
#include <limits>

#include "framework/critical_section.h"
#include "framework/trace.h"
#include "messaging/window_messages.h"
#include "platform/clock.h"
#include "shredding/shred_results.h"
#include "ui/controls/drive_list/row_texts.h"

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

// Bytes per second of a run so far: its bytes done over the time since its first report.
double BytesPerSecond(const RunMeter& meter, std::int64_t nowMs) {
  const std::int64_t elapsedMs = nowMs - meter.firstMs;
  if (!meter.started || elapsedMs <= 0) return 0.0;
  const std::uint64_t done = meter.jobBytes - std::min(meter.bytesLeft, meter.jobBytes);
  return static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
}

// The run has ended (or its erasure has, before the format): its speed is the mean of the whole run,
// and there is no time left to estimate.
void CloseRun(DriveRecord& record, RunMeter& meter, std::int64_t nowMs, std::int64_t secondsLeft) {
  if (meter.started) {
    record.avgSpeed = BytesPerSecond(meter, nowMs) / kBytesPerMegabyte;
    if (record.speedSamples == 0) record.speedSamples = 1;
    meter.started = false;
  }
  record.secondsLeft = secondsLeft;
}

void EndRun(DriveRecord& record, DriveState state, ErasureStatus status, int code, std::int64_t now) {
  record.state = state;
  record.status = status;
  record.statusCode = code;
  record.endTime = now;
}

// The engine's percent and its bytes left over the whole job.
bool ApplyPercent(DriveRecord& record, RunMeter& meter, int percent, unsigned long long bytesLeft, std::int64_t nowMs) {
  // The run's first report (Start left no update time) counts the whole job.
  if (record.lastUpdateTime == 0 || !meter.started) {
    meter.started = true;
    meter.firstMs = nowMs;
    meter.jobBytes = bytesLeft;
  }
  // Bytes left never grow within a job.
  meter.bytesLeft = std::min<std::uint64_t>(bytesLeft, meter.jobBytes);
  const std::int64_t now = nowMs / 1000;
  // One display update per second of the clock: the engine calls far more often.
  if (now - record.lastUpdateTime < 1) return false;
  record.lastUpdateTime = now;
  record.progress = percent;
  ++record.speedSamples;
  record.elapsedSeconds = now - record.startTime;
  const double perSecond = BytesPerSecond(meter, nowMs);
  record.avgSpeed = perSecond / kBytesPerMegabyte;
  if (nowMs - meter.firstMs < kEstimateAfterMs) {
    record.secondsLeft = ui::kTimeLeftNotKnownYet;
  } else if (perSecond >= 1.0) {
    // A rate below one byte per second gives no estimate: the column keeps what it showed.
    const double seconds = static_cast<double>(meter.bytesLeft) / perSecond;
    constexpr double kLongest = 9.0e18;
    record.secondsLeft = seconds >= kLongest ? static_cast<std::int64_t>(kLongest) : static_cast<std::int64_t>(seconds);
  }
  return true;
}

}  // namespace

CodeOutcome ApplyProgressCode(DriveRecord& record, RunMeter& meter, int code, unsigned long long bytesLeft,
                              std::int64_t nowMs) {
  CodeOutcome outcome;
  outcome.changed = true;
  const std::int64_t now = nowMs / 1000;
  if (code == TVR_SHRED_OK) {
    record.progress = 100;
    CloseRun(record, meter, nowMs, 0);
    EndRun(record, DriveState::Done, ErasureStatus::Erased, code, now);
  } else if (code == kFormatStarted) {
    CloseRun(record, meter, nowMs, 0);
    record.state = DriveState::Busy;
    record.status = ErasureStatus::Formatting;
    record.statusCode = code;
    // A format cannot be aborted.
    record.buttonDisabled = 1;
  } else if (code > kFormatStarted && code < kFormatEnded) {
    record.progress = code - kFormatStarted;
  } else if (code == kFormatEnded || code == shredding::kStatusFormatFailed) {
    record.buttonDisabled = 0;
    // The erasure itself succeeded either way; the status tells whether the format did.
    record.progress = 100;
    EndRun(record, DriveState::Done, ErasureStatus::Erased, code, now);
  } else if (code == shredding::kStatusReportMissing) {
    // The erasure's outcome stays in the state; the row says what matters most now.
    record.status = ErasureStatus::Failed;
    record.statusCode = code;
  } else if (code == TVR_SHRED_ABORTED) {
    CloseRun(record, meter, nowMs, -1);
    EndRun(record, DriveState::Aborted, ErasureStatus::Aborted, code, now);
  } else if (code < 0) {
    outcome.failed = true;
    CloseRun(record, meter, nowMs, -1);
    record.state = DriveState::Done;
    record.endTime = now;
    // A disk that has gone (its record is stale) keeps its row's texts until the row goes with it.
    if (!record.stale) {
      record.status = ErasureStatus::Failed;
      record.statusCode = code;
    }
  } else {
    outcome.changed = ApplyPercent(record, meter, code, bytesLeft, nowMs);
  }
  return outcome;
}

namespace {

struct CallOutcome {
  CodeOutcome code;
  std::shared_ptr<framework::WindowMailbox> mailbox;  // to be told, taken under the lock
};

CallOutcome ApplyUnderLock(ProgressDisplay& display, unsigned int id, int code, unsigned long long bytesLeft) {
  CallOutcome outcome;
  discovery::DriveTable& table = *display.table;
  EnterLock(table);
  framework::EnteredCriticalSection held(table.lock);
  discovery::DriveRecordPtr record = table.findByDeviceNumber(id);
  if (!record) return outcome;
  outcome.code =
      ApplyProgressCode(*record, display.meters[id], code, bytesLeft, platform::SystemClock().NowMilliseconds());
  // One request per record on its way at a time: the window shows whatever the record holds when it
  // gets there, so later changes ride along with it.
  if (outcome.code.changed && display.mailbox && !record->repaintPosted) {
    record->repaintPosted = 1;
    outcome.mailbox = display.mailbox;
  }
  return outcome;
}

}  // namespace

void __stdcall ShredProgressCallback(void* context, unsigned int id, int code, unsigned long long bytesLeft,
                                     unsigned long long /*reserved*/, double /*speed*/) {
  auto* display = static_cast<ProgressDisplay*>(context);
  if (!display || !display->table) return;
  const CallOutcome outcome = ApplyUnderLock(*display, id, code, bytesLeft);
  if (outcome.code.failed) framework::Trace(L"DeviceNumber: %u Failed", id);
  if (!outcome.mailbox || outcome.mailbox->Post(WM_DRIVE_PROGRESS, id, 0)) return;
  // The window's queue is full (or the window is gone): the next call tries again.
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
