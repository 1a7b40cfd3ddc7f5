/*
 * Turns an erased disk into one with a single formatted, labelled volume. FormatErasedDisk plans
 * and writes the partition table, polls until the volume appears and passes its root to
 * FormatVolume; a step that fails ends the work and leaves the later result fields at their
 * defaults. The formatter's callback gets no context argument, so FormatVolume and FormatProgress
 * share the state behind CurrentFormat(), which is why FormatLock() is held for the whole format.
 */
#include "shredding/volume_format.h"

#include <algorithm>
#include <optional>

#include "framework/trace.h"
#include "platform/clock.h"
#include "platform/operator_prompts.h"
#include "shredding/format_state.h"
#include "shredding/partition_table.h"
#include "shredding/shred_results.h"
#include "shredding/volume_lookup.h"

namespace shredding {
namespace {

// Windows mounts a new partition's volume within a few seconds; a slow stick gets fifteen.
constexpr DWORD kVolumeWaitStepMs = 250;
// 60 steps of 250 ms make 15 seconds of sleeping; the time the lookups take comes on top.
constexpr int kVolumeWaitSteps = 60;

// A percentage of 42 is reported as kStatusFormatStarted + 42, and larger values are capped so
// that the sum never passes kStatusFormatLast.
BOOLEAN __stdcall FormatProgress(DWORD command, DWORD, void* actionInfo) {
  FormatCallbackState& state = CurrentFormat();
  if (command == platform::kFormatCommandProgress && actionInfo) {
    // 100 % is not the end: the label is still to come, and 400 (which enables the row's button again)
    // is the caller's to send.
    const DWORD percent =
        std::min<DWORD>(*static_cast<const DWORD*>(actionInfo), kStatusFormatLast - kStatusFormatStarted);
    state.progress.Report(state.deviceNumber, kStatusFormatStarted + static_cast<int>(percent));
  } else if (command == platform::kFormatCommandDone) {
    // A missing result counts as a failure. The failed flag is only ever set here, so a later
    // success cannot cancel it.
    const bool succeeded = actionInfo && *static_cast<const BOOLEAN*>(actionInfo) != 0;
    if (!succeeded) state.failed = true;
    state.done = true;
  }
  return TRUE;
}

// A null flag means that the caller offers no way to abort.
bool Aborted(const volatile std::uint8_t* flag) { return flag && *flag != 0; }

}  // namespace

// On an early return labelledOut is left untouched, so the caller has to initialise it.
bool FormatVolume(platform::VolumeFormatter& formatter, const std::wstring& root, const std::wstring& fileSystem,
                  const std::wstring& label, std::uint32_t deviceNumber, const ProgressSink& progress,
                  bool* labelledOut) {
  bool labelled = false;
  {
    std::lock_guard<std::mutex> oneAtATime(FormatLock());
    FormatCallbackState& state = CurrentFormat();
    state.deviceNumber = deviceNumber;
    state.progress = progress;
    // The state outlives each format, so without this reset the previous disk's result could pass
    // for this one's.
    state.done = false;
    state.failed = false;
    // A true return only shows that the formatter could be called; whether the format worked comes
    // through the callback.
    if (!formatter.FormatEx(root, platform::kFormatMediaHardDisk, fileSystem, label, false, 0, &FormatProgress)) {
      framework::Trace(L"DeviceNumber: %u: no formatter", deviceNumber);
      return false;
    }
    // A format that never said how it ended has not been shown to have succeeded.
    if (!state.done || state.failed) {
      framework::Trace(L"DeviceNumber: %u: format of %ls %ls", deviceNumber, root.c_str(),
                       state.done ? L"failed" : L"ended without a result");
      return false;
    }
    labelled = formatter.SetVolumeLabel(root, label) != FALSE;
  }
  if (labelledOut) *labelledOut = labelled;
  // Told outside the lock, so that the box does not hold up other disks' formats.
  if (!labelled)
    platform::Prompts().ShowMessage(nullptr, L"Could not label volume.", L"Tavrin Perimo", MB_OK | MB_ICONERROR);
  return true;
}

ErasedDiskFormatResult FormatErasedDisk(platform::DeviceIo& io, platform::VolumeFormatter& formatter,
                                        const ErasedDiskFormat& request) {
  ErasedDiskFormatResult result;
  std::optional<PartitionPlan> plan = PlanSinglePartition(request.diskBytes, request.sectorSize);
  if (!plan) {
    framework::Trace(L"DeviceNumber: %u is too small for a partition", request.deviceNumber);
    return result;
  }
  // Set before the disk is touched, so a file system name in the result does not mean that a
  // format took place.
  result.fileSystem = plan->fileSystem;
  if (DWORD error = WritePartitionTable(io, request.deviceNumber, *plan)) {
    framework::Trace(L"DeviceNumber: %u: no partition table (error %lu)", request.deviceNumber, error);
    return result;
  }
  std::optional<DiskVolume> volume;
  // The flag is checked before each lookup, so an abort is noticed after at most one sleep and one
  // lookup. Once the volume is found the flag is no longer consulted.
  for (int step = 0; step < kVolumeWaitSteps && !Aborted(request.abortFlag); ++step) {
    // Matching both the device number and the partition's start keeps volumes of other disks from
    // being formatted.
    volume = FindVolumeOnDisk(io, request.deviceNumber, plan->offset);
    if (volume) break;
    platform::SystemClock().SleepMilliseconds(kVolumeWaitStepMs);
  }
  if (!volume) {
    framework::Trace(L"DeviceNumber: %u: the new partition's volume did not appear", request.deviceNumber);
    return result;
  }
  // Filled in even if the format then fails, so callers must go by result.formatted. The root can
  // be a volume name when the volume has no drive letter.
  result.volumeRoot = volume->root;
  result.formatted = FormatVolume(formatter, volume->root, plan->fileSystem, request.label, request.deviceNumber,
                                  request.progress, &result.labelled);
  return result;
}

}  // namespace shredding
