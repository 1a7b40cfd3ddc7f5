#include "shredding/engine_run.h"

#include <atomic>
#include <string>

#include "framework/trace.h"
#include "platform/device_io.h"
#include "platform/disk_images.h"
#include "shredding/shred_results.h"

namespace shredding {
namespace {

// The engine's progress passes through here on its way to the display: its bytes are counted for the
// report, and on a simulated machine a disk pulled meanwhile ends the erasure as a pulled stick ends it
// on Windows (with a write error) instead of the file being erased to the end.
struct EngineRelay {
  ProgressSink progress;
  EngineTally* tally = nullptr;
  platform::DiskImages* images = nullptr;  // none: a disk of Windows' own device layer
  std::wstring imageFile;
  std::uint32_t deviceNumber = 0;
  volatile std::uint8_t* abortFlag = nullptr;
  std::atomic<bool> pulled{false};

  static void __stdcall Progress(void* context, unsigned id, int code, unsigned long long bytesLeft,
                                 unsigned long long reserved, double speed) {
    auto* self = static_cast<EngineRelay*>(context);
    if (self->tally && code >= 0 && code <= 100) {
      // The first report names the whole job (nothing is done before it); bytes left never grow.
      if (self->tally->jobBytes == 0) self->tally->jobBytes = bytesLeft;
      self->tally->bytesLeft = bytesLeft;
      self->tally->reported = true;
    }
    if (self->images && !self->pulled && self->images->ImageFileOf(self->deviceNumber) != self->imageFile) {
      self->pulled = true;
      *self->abortFlag = 1;
    }
    if (self->progress.callback) self->progress.callback(self->progress.context, id, code, bytesLeft, reserved, speed);
  }
};

}  // namespace

int RunEngineOnDisk(const EngineLibrary& engine, const ErasureJob& job, const ProgressSink& progress,
                    volatile std::uint8_t* abortFlag, EngineTally* tally) {
  const std::uint32_t deviceNumber = job.drive.deviceNumber;
  EngineRelay relay;
  relay.progress = progress;
  relay.tally = tally;
  relay.deviceNumber = deviceNumber;
  relay.abortFlag = abortFlag;
  if (platform::UsingWindowsDevices()) {
    if (!engine.shred) return kShredEngineMissing;
    // The first of the disk's letters, widened as a signed character; 0 for a disk without a letter.
    const wchar_t letter =
        job.driveLetters.empty() ? L'\0' : static_cast<wchar_t>(static_cast<signed char>(job.driveLetters.front()));
    return engine.shred(letter, deviceNumber, job.method, &EngineRelay::Progress, &relay, 0, abortFlag);
  }

  platform::DiskImages* images = platform::DiskImageFiles();
  const std::wstring imageFile = images ? images->ImageFileOf(deviceNumber) : std::wstring();
  if (imageFile.empty()) {
    framework::Trace(L"DeviceNumber: %u is simulated and has no image file: not erased", deviceNumber);
    return TVR_SHRED_DISK_NOT_FOUND;
  }
  if (!engine.shredTarget) return kShredEngineMissing;
  relay.images = images;
  relay.imageFile = imageFile;
  const int result =
      engine.shredTarget(imageFile.c_str(), deviceNumber, job.method, &EngineRelay::Progress, &relay, 0, abortFlag);
  if (relay.pulled) {
    framework::Trace(L"DeviceNumber: %u was pulled during its erasure (engine result %d)", deviceNumber, result);
    return TVR_SHRED_WRITE_ERROR;
  }
  return result;
}

}  // namespace shredding
