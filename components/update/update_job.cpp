#include "components/update/update_job.h"

#include "components/update/TVRUpdate.h"
#include "components/update/download_folder.h"

namespace tvrupdate {
namespace {

// Caps on what is held in memory before the signature is checked; they replace maxBytes in the
// caller's limits. A manifest over 65536 bytes is reported as invalid, not as an unreachable feed.
constexpr std::uint64_t kMaxManifestBytes = 64 * 1024;
constexpr std::uint64_t kMaxSignatureBytes = 1024;

struct WorkerStart {
  std::shared_ptr<UpdateJob> job;
  HMODULE module = nullptr;
};

}  // namespace

// The event is manual-reset, so once the job has finished every later wait on Done() returns at
// once. Start refuses the job if the event could not be created.
UpdateJob::UpdateJob(JobInputs inputs)
    : inputs_(std::move(inputs)), done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

bool UpdateJob::Start(const std::shared_ptr<UpdateJob>& job) {
  if (!job->done_) return false;
  auto start = std::make_unique<WorkerStart>();
  start->job = job;
  // The worker's own reference on this DLL, given back by FreeLibraryAndExitThread as it ends.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&UpdateJob::WorkerMain),
                            &start->module)) {
    return false;
  }
  HMODULE module = start->module;
  HANDLE thread = ::CreateThread(nullptr, 0, &UpdateJob::WorkerMain, start.get(), 0, nullptr);
  if (!thread) {
    ::FreeLibrary(module);
    return false;
  }
  start.release();  // the worker owns it now
  ::CloseHandle(thread);
  return true;
}

DWORD WINAPI UpdateJob::WorkerMain(void* parameter) {
  auto* start = static_cast<WorkerStart*>(parameter);
  HMODULE module = start->module;
  start->job->Run();
  // Deleted by hand and before the module reference goes: FreeLibraryAndExitThread does not
  // return, so no destructor would run after it, and destroying the job needs the DLL's code still
  // loaded.
  delete start;  // may be the job's last owner: a download nobody waits for any more is removed here
  ::FreeLibraryAndExitThread(module, 0);
}

std::wstring UpdateJob::OfferedVersion() const {
  // result_.manifest is written once, before offered_ is set, and not changed afterwards.
  return offered_.load() ? VersionText(result_.manifest.version) : std::wstring();
}

void UpdateJob::Run() {
  // An exception leaving the thread function would end the whole process, so it becomes an
  // internal error here, without an installer.
  try {
    result_.reason = RunSteps();
  } catch (...) {
    result_.reason = TVRUPDATE_REASON_INTERNAL_ERROR;
    result_.installer.reset();
  }
  if (result_.cancelled) result_.installer.reset();
  // The phase is set before the event, so whoever wakes from Done() finds Finished and a complete
  // result_.
  phase_ = JobPhase::Finished;
  ::SetEvent(done_.get());
}

bool UpdateJob::fetchInto(const std::wstring& name, const FetchLimits& limits, ULONGLONG deadline, FetchSink& sink) {
  FetchControl control;
  control.cancelled = &cancelled_;
  control.deadlineTick = deadline;
  control.received = &received_;
  control.expected = &expected_;
  received_ = 0;
  expected_ = 0;
  result_.fetch = Fetch(inputs_.feed, name, limits, control, sink);
  if (result_.fetch.status == FetchStatus::Ok) return true;
  result_.failedFile = name;
  // The flag counts besides the status: a cancel can arrive while the transfer fails for another
  // reason, and is still treated as a cancel.
  if (result_.fetch.status == FetchStatus::Cancelled || cancelled_) result_.cancelled = true;
  return false;
}

int UpdateJob::RunSteps() {
  // What earlier downloads left (the installer that was started has ended by now) goes first.
  RemoveLeftoverDownloads();
  FetchLimits manifestLimits = inputs_.manifestLimits;
  manifestLimits.maxBytes = kMaxManifestBytes;
  MemorySink manifestBytes;
  if (!fetchInto(kManifestName, manifestLimits, inputs_.deadlineTick, manifestBytes)) {
    return result_.fetch.status == FetchStatus::TooLarge ? TVRUPDATE_REASON_INVALID_MANIFEST
                                                         : TVRUPDATE_REASON_FEED_UNREACHABLE;
  }
  FetchLimits signatureLimits = inputs_.manifestLimits;
  signatureLimits.maxBytes = kMaxSignatureBytes;
  MemorySink signature;
  if (!fetchInto(kSignatureName, signatureLimits, inputs_.deadlineTick, signature)) {
    switch (result_.fetch.status) {
      case FetchStatus::NotFound:
      case FetchStatus::TooLarge:
        return TVRUPDATE_REASON_BAD_SIGNATURE;
      default:
        return TVRUPDATE_REASON_FEED_UNREACHABLE;
    }
  }
  // Nothing of the manifest is looked at before its signature holds.
  if (!VerifySignature(inputs_.key, manifestBytes.bytes, signature.bytes)) return TVRUPDATE_REASON_BAD_SIGNATURE;
  auto manifest = ParseManifest(manifestBytes.bytes);
  if (!manifest) return TVRUPDATE_REASON_INVALID_MANIFEST;
  if (manifest->product != inputs_.product) return TVRUPDATE_REASON_OTHER_PRODUCT;
  // Only a newer version: an older or the same one, even validly signed (a replayed manifest), is no update.
  if (!(manifest->version > inputs_.programVersion)) return TVRUPDATE_REASON_UP_TO_DATE;
  result_.manifest = *manifest;
  offered_ = true;
  if (!inputs_.download) return 0;

  phase_ = JobPhase::Downloading;
  auto installer = std::make_unique<InstallerFile>();
  if (!installer->Create(manifest->installer, result_.error)) return TVRUPDATE_REASON_DOWNLOAD_FAILED;
  FetchLimits installerLimits = inputs_.installerLimits;
  installerLimits.maxBytes = manifest->size;  // one byte more than signed is already wrong
  if (!fetchInto(manifest->installer, installerLimits, 0, *installer)) {
    switch (result_.fetch.status) {
      case FetchStatus::TooLarge:
        return TVRUPDATE_REASON_VERIFICATION_FAILED;
      case FetchStatus::SinkFailed:
        result_.error = installer->WriteError();
        return TVRUPDATE_REASON_DOWNLOAD_FAILED;
      default:
        return TVRUPDATE_REASON_DOWNLOAD_FAILED;
    }
  }
  if (cancelled_) {
    result_.cancelled = true;
    return TVRUPDATE_REASON_DOWNLOAD_FAILED;
  }
  phase_ = JobPhase::Verifying;
  switch (installer->Verify(manifest->size, manifest->sha256)) {
    case VerifyOutcome::Verified:
      break;
    case VerifyOutcome::WrongSize:
    case VerifyOutcome::WrongHash:
      return TVRUPDATE_REASON_VERIFICATION_FAILED;
    case VerifyOutcome::ReadFailed:
      result_.error = ::GetLastError();
      return TVRUPDATE_REASON_DOWNLOAD_FAILED;
  }
  result_.installer = std::move(installer);
  return 0;
}

}  // namespace tvrupdate
