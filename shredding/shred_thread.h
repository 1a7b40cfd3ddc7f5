// CTVRRMShredThread erases one disk away from the window's thread and ends. In order: it begins the
// job's report, confirms that the device number still belongs to the disk the operator confirmed, runs
// the engine on it, formats it when the job asks for that and the erasure succeeded, reports the outcome
// through the job's progress sink, and on its way out finishes the report and tells the window that the
// job has ended.
//
// It shares the record with the drive table (it keeps the record alive until it is done, also when the
// disk is pulled meanwhile and the table lets go of it) and holds a ticket of the window's worker
// registry until its very end, so the window never destroys anything the worker still uses. It tells
// the window through the window's mailbox only; the report is its own work and is written whether or
// not the window is still there.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>

#include "discovery/drive_table.h"
#include "framework/com_ptr.h"
#include "framework/win_thread.h"
#include "framework/window_mailbox.h"
#include "framework/worker_registry.h"
#include "shredding/engine_library.h"
#include "shredding/engine_run.h"
#include "shredding/erasure_job.h"
#include "shredding/erasure_report_writer.h"
#include "shredding/progress_sink.h"

namespace shredding {

// The first parameter of the WM_DRIVES_PRESENT a worker sends as it ends: its disk got a new partition
// and volume (the format step ran), which the window must look for, as Windows may not announce it.
inline constexpr WPARAM kJobEndedVolumesChanged = 1;

// Shared by a worker and whoever started it: set once the job has ended, report written.
struct JobCompletion {
  std::atomic<bool> ended{false};
  std::atomic<int> resultCode{0};
  std::atomic<bool> reportSaved{false};  // the job's report was written (false also for a job not reported)
};

struct ShredWorkerSetup {
  // The window's: told WM_DRIVE_PROGRESS once the record is settled and WM_DRIVES_PRESENT as the job
  // ends (none: nobody is told).
  std::shared_ptr<framework::WindowMailbox> mailbox;
  discovery::DriveTable* table = nullptr;  // whose lock guards the record's fields
  discovery::DriveRecordPtr record;
  ErasureJob job;
  std::shared_ptr<const EngineLibrary> engine;
  ProgressSink progress;
  ReportWriterFactory reports;  // empty: the job is not reported
  std::shared_ptr<JobCompletion> completion;
};

class CTVRRMShredThread : public framework::CWinThread {
 public:
  CTVRRMShredThread(ShredWorkerSetup setup, framework::WorkerRegistry::Ticket ticket);

  const ErasureJob& Job() const noexcept { return setup_.job; }

 protected:
  BOOL InitInstance() override;
  bool PumpMessage() override;
  int ExitInstance() override;

 private:
  void PrepareRecord();
  void BeginReport();
  int Erase();
  void RecordResult();
  bool FormatAfterErasure();
  void ReportOutcome() const;
  void SettleRecord();
  void FinishReport();
  void TellReportMissing() const;

  // First member, so destroyed last: given back only after everything below has gone (the window waits
  // for it before it destroys what the worker uses).
  framework::WorkerRegistry::Ticket ticket_;
  ShredWorkerSetup setup_;
  int rounds_ = 0;
  int result_ = -1;
  bool formatted_ = false;
  bool formatRan_ = false;    // the disk got a new partition table (and maybe a volume)
  std::wstring fileSystem_;   // of the format, when formatted
  std::wstring volumeLabel_;  // of the format, when formatted and labelled
  EngineTally tally_;
  bool reportSaved_ = false;
  bool stale_ = false;
  std::optional<framework::ComApartment> apartment_;  // the worker's own, entered on its thread
  std::unique_ptr<ErasureReportWriter> report_;
};

}  // namespace shredding
