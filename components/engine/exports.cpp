// The DLL's exports: thin stdcall entry points over the erasure of a disk or an image file.
#include <memory>
#include <mutex>

#include "components/engine/TVRVelmorad.h"
#include "components/engine/algorithms.h"
#include "components/engine/disk_erasure.h"
#include "components/engine/target_claim.h"
#include "components/engine/trace.h"
#include "components/engine/win32_disk_system.h"
#include "components/engine/win32_target.h"

namespace {

// The tests' pass observer; shared by every erasure of the process, guarded by its lock.
std::mutex g_passObserverLock;
TVRPassObserver g_passObserver = nullptr;
void* g_passObserverContext = nullptr;

velmorad::JobHooks HooksFor(TVRProgressCallback callback, void* context, unsigned id) {
  velmorad::JobHooks hooks;
  if (callback != nullptr) {
    hooks.progress = [=](const velmorad::ProgressReport& r) {
      callback(context, id, r.percent, r.bytesLeft, 0, r.speedMBps);
    };
  }
  std::lock_guard<std::mutex> hold(g_passObserverLock);
  if (TVRPassObserver observer = g_passObserver) {
    void* observerContext = g_passObserverContext;
    hooks.passWritten = [=](unsigned index, unsigned count, const velmorad::PassPattern& p) {
      observer(observerContext, index, count, static_cast<int>(p.kind), p.bytes, p.period);
    };
  }
  return hooks;
}

// TVRShredTarget's work: a plain file is erased as it is, a device path as the disk it is; one erasure
// per file or disk at a time.
int ShredPath(const wchar_t* path, unsigned id, int algorithm, TVRProgressCallback callback, void* context,
              const volatile unsigned char* abortFlag) {
  DWORD error = ERROR_SUCCESS;
  std::unique_ptr<velmorad::Win32Target> target =
      velmorad::Win32Target::Open(path, velmorad::Win32DiskSystem::kRequestsInFlight, &error);
  if (!target) return velmorad::ResultForOpenError(error);
  if (!target->IsFile()) {
    // A device path gets the same refusals and volume locks as a disk named by its number; anything
    // but a whole disk (a volume, a partition) is not ours to overwrite.
    unsigned deviceNumber = 0;
    const bool wholeDisk = velmorad::WholeDiskNumber(target->Handle(), &deviceNumber);
    target.reset();
    if (!wholeDisk) return TVR_SHRED_REFUSED_DISK;
    velmorad::Win32DiskSystem system;
    return velmorad::EraseDisk(system, 0, deviceNumber, algorithm, abortFlag, HooksFor(callback, context, id));
  }
  // Every name of the file (another spelling, a hard link) meets at the same claim.
  velmorad::TargetClaim claim;
  if (DWORD e = claim.ClaimFile(target->Handle())) return velmorad::ResultForClaimError(e);
  return velmorad::ShredOpenedTarget(*target, algorithm, abortFlag, HooksFor(callback, context, id));
}

// Nothing may escape a C caller: out of memory or no thread to be had ends the job with a code. Every
// owner in the job (handles, requests in flight, helper threads) cleans up as the exception passes.
template <typename Job>
int Guarded(Job job) {
  try {
    return job();
  } catch (...) {
    velmorad::Trace(L"the job stopped on an internal error");
    return TVR_SHRED_INTERNAL_ERROR;
  }
}

}  // namespace

extern "C" {

__declspec(dllexport) HANDLE
    __stdcall TVRCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                            DWORD flags, HANDLE templateFile) {
  return CreateFileW(path, access, share, security, disposition, flags, templateFile);
}

__declspec(dllexport) int __stdcall TVRGetNrOfRounds(int algorithm) {
  const velmorad::AlgorithmInfo* info = velmorad::FindAlgorithm(algorithm);
  return info != nullptr ? info->rounds : 0;
}

__declspec(dllexport) int __stdcall TVRRMShred(wchar_t driveLetter, unsigned int deviceNumber, int algorithm,
                                               TVRProgressCallback callback, void* context, int option,
                                               const volatile unsigned char* abortFlag) {
  if (option != 0) return TVR_SHRED_INTERNAL_ERROR;
  return Guarded([&] {
    velmorad::Win32DiskSystem system;
    return velmorad::EraseDisk(system, driveLetter, deviceNumber, algorithm, abortFlag,
                               HooksFor(callback, context, deviceNumber));
  });
}

__declspec(dllexport) int __stdcall TVRShredTarget(const wchar_t* path, unsigned int id, int algorithm,
                                                   TVRProgressCallback callback, void* context, int option,
                                                   const volatile unsigned char* abortFlag) {
  if (path == nullptr || *path == L'\0' || option != 0) return TVR_SHRED_INTERNAL_ERROR;
  if (velmorad::FindAlgorithm(algorithm) == nullptr) return TVR_SHRED_UNKNOWN_ALGORITHM;
  return Guarded([&] { return ShredPath(path, id, algorithm, callback, context, abortFlag); });
}

__declspec(dllexport) void __stdcall TVRSetPassObserver(TVRPassObserver observer, void* context) {
  // An erasure already running keeps the observer it started with.
  std::lock_guard<std::mutex> hold(g_passObserverLock);
  g_passObserver = observer;
  g_passObserverContext = context;
}

}  // extern "C"
