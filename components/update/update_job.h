// One look at the feed, done on a worker thread so that the caller can keep its window responsive
// (mode 0) or give up after a few seconds (mode 1): fetch the manifest and its signature, check the
// signature, then the product and the version, and for an installation download the installer and
// verify it. The worker holds a reference on the DLL until it ends, so a caller that gave up may
// unload the DLL at once; the job is shared between the two and goes with the last of them.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "components/update/TVRUpdate.h"
#include "components/update/crypto.h"
#include "components/update/feed_address.h"
#include "components/update/fetch.h"
#include "components/update/installer_file.h"
#include "components/update/manifest.h"
#include "framework/unique_resource.h"

namespace tvrupdate {

struct JobInputs {
  FeedAddress feed;
  PublicKey key{};
  std::uint32_t product = 0;
  Version programVersion;
  bool download = false;        // mode 0: also download and verify the installer
  FetchLimits manifestLimits;   // for the manifest and the signature
  FetchLimits installerLimits;  // maxBytes is taken from the manifest
  ULONGLONG deadlineTick = 0;   // for the manifest and the signature; 0 for none
};

enum class JobPhase { LookingForUpdate, Downloading, Verifying, Finished };

// Written by the worker before it signals Done(); read by the caller only after that.
struct JobResult {
  int reason = TVRUPDATE_REASON_INTERNAL_ERROR;  // 0: a newer version (and for mode 0 its verified installer)
  bool cancelled = false;
  FetchResult fetch;        // of the failing transfer
  DWORD error = 0;          // of saving the installer
  std::wstring failedFile;  // the feed file that failed
  Manifest manifest;
  std::unique_ptr<InstallerFile> installer;  // verified and still held, for mode 0
};

class UpdateJob {
 public:
  explicit UpdateJob(JobInputs inputs);
  UpdateJob(const UpdateJob&) = delete;
  UpdateJob& operator=(const UpdateJob&) = delete;

  // Starts the worker; false when no thread could be made.
  static bool Start(const std::shared_ptr<UpdateJob>& job);

  HANDLE Done() const { return done_.get(); }
  void Cancel() { cancelled_ = true; }
  JobPhase Phase() const { return phase_.load(); }
  std::uint64_t Received() const { return received_.load(); }
  std::uint64_t Expected() const { return expected_.load(); }
  // The offered version once the manifest was accepted (for the progress window).
  std::wstring OfferedVersion() const;

  JobResult& Result() { return result_; }

 private:
  void Run();
  int RunSteps();
  bool fetchInto(const std::wstring& name, const FetchLimits& limits, ULONGLONG deadline, FetchSink& sink);
  static DWORD WINAPI WorkerMain(void* parameter);

  JobInputs inputs_;
  framework::unique_handle done_;
  std::atomic<bool> cancelled_{false};
  std::atomic<JobPhase> phase_{JobPhase::LookingForUpdate};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::uint64_t> expected_{0};
  std::atomic<bool> offered_{false};
  JobResult result_;
};

}  // namespace tvrupdate
