// CTVRRMShredThread erases one disk away from the window's thread and ends: it runs the engine on the
// job's disk, hands every progress report to the job's callback, reports the outcome the same way and
// tells the window that the job has ended.
//
// It shares the record with the drive table (it keeps the record alive until it is done, also when the
// disk is pulled meanwhile and the table lets go of it) and holds a ticket of the window's worker
// registry until its very end, so the window never destroys anything the worker still uses.
#pragma once

#include <windows.h>

#include <memory>

#include "discovery/drive_table.h"
#include "framework/win_thread.h"
#include "framework/worker_registry.h"
#include "shredding/engine_library.h"
#include "shredding/erasure_job.h"

namespace shredding {

// Where a job's progress goes: the engine's callback and its context (the progress display).
struct ProgressSink {
  TVRProgressCallback callback = nullptr;
  void* context = nullptr;
};

class CTVRRMShredThread : public framework::CWinThread {
 public:
  CTVRRMShredThread(HWND dialogWindow, discovery::DriveRecordPtr record, ErasureJob job,
                    std::shared_ptr<const EngineLibrary> engine, ProgressSink progress,
                    framework::WorkerRegistry::Ticket ticket);

  const ErasureJob& Job() const noexcept { return job_; }

 protected:
  BOOL InitInstance() override;
  bool PumpMessage() override;

 private:
  // Runs the engine and returns its result.
  int RunEngine();
  void Report(int code) const;

  HWND dialogWindow_ = nullptr;
  discovery::DriveRecordPtr record_;
  ErasureJob job_;
  std::shared_ptr<const EngineLibrary> engine_;
  ProgressSink progress_;
  framework::WorkerRegistry::Ticket ticket_;  // last member: given back only after everything above
};

}  // namespace shredding
