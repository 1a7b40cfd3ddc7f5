#include "shredding/shred_thread.h"

#include "framework/thread_priority.h"
#include "framework/trace.h"
#include "localisation/language_manager.h"
#include "messaging/window_messages.h"
#include "platform/clock.h"
#include "platform/device_io.h"
#include "platform/operator_prompts.h"
#include "platform/volume_formatter.h"
#include "shredding/disk_identity_check.h"
#include "shredding/engine_run.h"
#include "shredding/shred_results.h"
#include "shredding/volume_format.h"

namespace shredding {
namespace {

// The report is the record of the erasure that outlives it: whatever its form throws must not take the
// job (and the window waiting for it) down with it.
template <typename Step>
void Guarded(const wchar_t* what, Step step) {
  try {
    step();
  } catch (...) {
    framework::Trace(L"Report: %ls failed", what);
  }
}

}  // namespace

CTVRRMShredThread::CTVRRMShredThread(ShredWorkerSetup setup, framework::WorkerRegistry::Ticket ticket)
    : ticket_(std::move(ticket)), setup_(std::move(setup)) {}

BOOL CTVRRMShredThread::InitInstance() {
  // The report component and the system information need the multithreaded apartment.
  apartment_.emplace(COINIT_MULTITHREADED);
  PrepareRecord();
  if (setup_.engine && setup_.engine->getNrOfRounds) rounds_ = setup_.engine->getNrOfRounds(setup_.job.method);
  BeginReport();
  result_ = Erase();
  framework::Trace(L"DeviceNumber: %u result %d", setup_.job.drive.deviceNumber, result_);
  RecordResult();
  if (result_ == TVR_SHRED_OK && setup_.job.formatAfterwards)
    formatted_ = FormatAfterErasure();
  else
    ReportOutcome();
  SettleRecord();
  return TRUE;
}

bool CTVRRMShredThread::PumpMessage() {
  // The whole job is done in InitInstance: the run loop ends at its first turn.
  ::PostQuitMessage(0);
  return CWinThread::PumpMessage();
}

int CTVRRMShredThread::ExitInstance() {
  FinishReport();
  report_.reset();
  // The row must not promise a report that is not there (whatever the erasure did), and the operator
  // learns it at once.
  if (setup_.reports && !reportSaved_) {
    setup_.progress.Report(setup_.job.drive.deviceNumber, kStatusReportMissing);
    TellReportMissing();
  }
  if (setup_.completion) {
    setup_.completion->resultCode = result_;
    setup_.completion->reportSaved = reportSaved_;
    setup_.completion->ended = true;
  }
  // With no lock held: the window purges and repaints on its own thread. The report is written by now,
  // also when the window has gone and nobody is told.
  if (setup_.mailbox) setup_.mailbox->Send(WM_DRIVES_PRESENT, formatRan_ ? kJobEndedVolumesChanged : 0, 0);
  apartment_.reset();
  return CWinThread::ExitInstance();
}

void CTVRRMShredThread::TellReportMissing() const {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  if (!languages) return;
  const discovery::DriveIdentity& drive = setup_.job.drive;
  platform::Prompts().ShowMessage(
      nullptr, languages->GetText(L"report_missing_message") + L"\n\n" + drive.deviceName + L", " + drive.serialNumber,
      languages->GetText(L"product_name"), MB_OK | MB_ICONWARNING);
}

void CTVRRMShredThread::PrepareRecord() {
  if (!setup_.record || !setup_.table) return;
  framework::CriticalSectionGuard guard(setup_.table->lock);
  // Nothing of an earlier erasure of this disk may pass for this one's outcome.
  setup_.record->resultCode = kShredEngineMissing;
  setup_.record->erased = 0;
  setup_.record->formatted = 0;
}

void CTVRRMShredThread::BeginReport() {
  if (!setup_.reports) return;
  Guarded(L"Begin", [this] {
    report_ = setup_.reports(setup_.job);
    if (report_) report_->Begin(setup_.job, rounds_);
  });
}

int CTVRRMShredThread::Erase() {
  const EngineLibrary* engine = setup_.engine.get();
  const bool engineThere =
      engine && (platform::UsingWindowsDevices() ? engine->shred != nullptr : engine->shredTarget != nullptr);
  if (!engineThere || !setup_.record) return kShredEngineMissing;
  std::wstring why;
  switch (CheckDiskIdentity(platform::Devices(), setup_.job.drive, &why)) {
    case DiskIdentity::Same:
      break;
    case DiskIdentity::Gone:
      framework::Trace(L"DeviceNumber: %u not erased: %ls", setup_.job.drive.deviceNumber, why.c_str());
      return TVR_SHRED_DISK_NOT_FOUND;
    case DiskIdentity::Changed:
      framework::Trace(L"DeviceNumber: %u not erased, the disk changed: %ls", setup_.job.drive.deviceNumber,
                       why.c_str());
      return kShredDiskChanged;
  }
  return RunEngineOnDisk(*engine, setup_.job, setup_.progress, &setup_.record->abortRequested, &tally_);
}

void CTVRRMShredThread::RecordResult() {
  if (!setup_.record || !setup_.table) return;
  framework::CriticalSectionGuard guard(setup_.table->lock);
  discovery::DriveRecord& record = *setup_.record;
  record.resultCode = result_;
  record.erased = result_ == TVR_SHRED_OK ? 1 : 0;
  stale_ = record.stale != 0;
  // The outcome report moves it on; until then a lost disk is not shown as still being erased.
  if (result_ == TVR_SHRED_WRITE_ERROR || stale_) record.state = discovery::DriveState::Lost;
}

bool CTVRRMShredThread::FormatAfterErasure() {
  const std::uint32_t deviceNumber = setup_.job.drive.deviceNumber;
  formatRan_ = true;
  setup_.progress.Report(deviceNumber, kStatusFormatStarted);
  ErasedDiskFormat request;
  request.deviceNumber = deviceNumber;
  request.diskBytes = setup_.job.drive.sizeBytes;
  const discovery::DriveIdentity& drive = setup_.job.drive;
  request.sectorSize = drive.logicalSectorSize ? drive.logicalSectorSize : drive.geometry.BytesPerSector;
  request.progress = setup_.progress;
  request.abortFlag = setup_.record ? &setup_.record->abortRequested : nullptr;
  const ErasedDiskFormatResult format = FormatErasedDisk(platform::Devices(), platform::Formatter(), request);
  framework::Trace(L"DeviceNumber: %u format %ls as %ls: %ls", deviceNumber, format.volumeRoot.c_str(),
                   format.fileSystem.c_str(), format.formatted ? L"done" : L"failed");
  setup_.progress.Report(deviceNumber, format.formatted ? kStatusFormatEnded : kStatusFormatFailed);
  if (format.formatted) {
    fileSystem_ = format.fileSystem;
    if (format.labelled) volumeLabel_ = request.label;
  }
  if (setup_.record && setup_.table) {
    framework::CriticalSectionGuard guard(setup_.table->lock);
    setup_.record->formatted = format.formatted ? 1 : 0;
  }
  return format.formatted;
}

void CTVRRMShredThread::ReportOutcome() const {
  // The outcome must not wait behind the engines of other disks still running; the rest of the job
  // (the report, the system information) runs at the worker's own priority again.
  const framework::ScopedThreadPriority raised(THREAD_PRIORITY_HIGHEST);
  setup_.progress.Report(setup_.job.drive.deviceNumber, result_);
}

void CTVRRMShredThread::SettleRecord() {
  if (!setup_.record || !setup_.table) return;
  {
    // The outcome report sets the final state of a record the display still shows; one that it did not
    // reach (a disk already taken out of the table) is settled here, so that no record stays busy.
    framework::CriticalSectionGuard guard(setup_.table->lock);
    discovery::DriveRecord& record = *setup_.record;
    const discovery::DriveState state = record.state.load();
    if (state == discovery::DriveState::Busy || state == discovery::DriveState::Lost)
      record.state = result_ == TVR_SHRED_ABORTED ? discovery::DriveState::Aborted : discovery::DriveState::Done;
  }
  if (setup_.mailbox) setup_.mailbox->Post(WM_DRIVE_PROGRESS, setup_.job.drive.deviceNumber, 0);
}

void CTVRRMShredThread::FinishReport() {
  if (!report_) return;
  ErasureOutcome outcome;
  outcome.resultCode = result_;
  outcome.erased = result_ == TVR_SHRED_OK;
  outcome.aborted = result_ == TVR_SHRED_ABORTED;
  outcome.diskChanged = result_ == kShredDiskChanged;
  outcome.formatRequested = setup_.job.formatAfterwards;
  outcome.formatted = formatted_;
  outcome.fileSystem = fileSystem_;
  outcome.volumeLabel = volumeLabel_;
  outcome.rounds = rounds_;
  outcome.jobBytes = tally_.jobBytes;
  outcome.bytesLeft = tally_.bytesLeft;
  outcome.startTime = setup_.job.startTime;
  outcome.endTime = platform::SystemClock().NowSeconds();
  if (setup_.record && setup_.table) {
    framework::CriticalSectionGuard guard(setup_.table->lock);
    outcome.averageSpeed = setup_.record->avgSpeed;
  }
  Guarded(L"Finish", [this, &outcome] { reportSaved_ = report_->Finish(outcome); });
}

}  // namespace shredding
