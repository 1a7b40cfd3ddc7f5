/*
 * Starts and aborts erasures for a row's button, for all rows at once and for a stick that has
 * just arrived. The three ways in read the row's extra fields first and then meet in Start, which
 * copies the disk's identity, asks if it has to, and hands a complete setup to a worker thread.
 * Each started job stays in jobs_ with a completion object shared with its worker, and the
 * questions about running, ended and successful jobs are answered from there. Records are changed
 * under the table's lock, which is released before the host redraws the row.
 */
#include "app/erasure_control.h"

#include "app/progress/progress_callback.h"
#include "framework/critical_section.h"
#include "framework/trace.h"
#include "framework/win_thread.h"
#include "platform/clock.h"
#include "localisation/language_manager.h"
#include "platform/operator_prompts.h"
#include "settings/settings_store.h"
#include "shredding/erasure_report_binding.h"
#include "ui/dialogs/shred_warning/shred_warning_dialog.h"

ErasureControl::ErasureControl(ErasureHost& host) : host_(host), reports_(shredding::ProgramReportWriters()) {
  confirm_ = [this](const discovery::DriveIdentity& drive, const std::string& letters) {
    // Owned by the main window, which it disables while it asks: no second click reaches the list.
    CTVRShredWarningDlg warning(&host_.OwnerWindow(), drive, letters);
    return warning.DoModal() == IDOK;
  };
}

void ErasureControl::OnRowButton(const discovery::DriveRecordPtr& record) {
  discovery::DriveTable* table = host_.GetDriveTable();
  // A negative row means the record has left the table, so a late click on it does nothing.
  if (!table || !record || table->rowOf(record.get()) < 0) return;
  // A stick counting down to its erasure: the button cancels the countdown, and nothing starts.
  if (host_.CancelCountdown(record.get())) return;
  switch (record->state.load()) {
    case discovery::DriveState::Idle:
    case discovery::DriveState::Done:
    case discovery::DriveState::Aborted: {
      // The fields go into the report of the erasure that starts; an abort never waits for them.
      std::shared_ptr<const reports::ExtraFieldList> fields;
      std::vector<std::wstring> values;
      if (ReadExtraFields(table->rowOf(record.get()), fields, values))
        Start(record, std::move(fields), std::move(values), true);
      break;
    }
    case discovery::DriveState::Busy:
      Abort(record);
      break;
    default:
      break;  // a lost disk waits for its worker's outcome
  }
}

// Goes through the rows in table order and stops at the first whose fields can't be read. With
// three idle sticks and a mandatory field missing on the second, the first is started, the third
// isn't tried, the operator gets one message and the result is 1.
int ErasureControl::StartAll() {
  discovery::DriveTable* table = host_.GetDriveTable();
  if (!table) return 0;
  int started = 0;
  for (const discovery::DriveRecordPtr& record : table->records()) {
    if (!discovery::IsSettled(record->state.load())) continue;
    std::shared_ptr<const reports::ExtraFieldList> fields;
    std::vector<std::wstring> values;
    if (!ReadExtraFields(table->rowOf(record.get()), fields, values)) return started;
    if (Start(record, std::move(fields), std::move(values), false)) ++started;
  }
  return started;
}

// Shows the operator no message. fieldsMissing tells a caller that the row's fields held the start
// back, as opposed to a disk that isn't settled or a worker that couldn't start.
bool ErasureControl::StartArrived(const discovery::DriveRecordPtr& record, bool* fieldsMissing) {
  *fieldsMissing = false;
  discovery::DriveTable* table = host_.GetDriveTable();
  if (!table || !record || !discovery::IsSettled(record->state.load())) return false;
  std::shared_ptr<const reports::ExtraFieldList> fields;
  std::vector<std::wstring> values;
  if (!ReadExtraFields(table->rowOf(record.get()), fields, values, false)) {
    *fieldsMissing = true;
    return false;
  }
  return Start(record, std::move(fields), std::move(values), false);
}

bool ErasureControl::ReadExtraFields(std::int32_t row, std::shared_ptr<const reports::ExtraFieldList>& fields,
                                     std::vector<std::wstring>& values, bool tellOperator) const {
  fields = host_.RowFields();
  values.clear();
  // No field list means there is nothing to fill in: the read succeeds with empty values.
  if (!fields) return true;
  if (host_.RowMissesMandatoryField(row)) {
    if (!tellOperator) return false;
    platform::Prompts().ShowMessage(host_.OwnerWindow().GetSafeHwnd(), Text(L"mandatory_extra_fields"),
                                    Text(L"product_name"), MB_OK | MB_ICONERROR);
    return false;
  }
  values = host_.RowFieldTexts(row);
  // A record without its row (the list has not caught up): nothing to take its fields from.
  return values.size() == fields->size();
}

bool ErasureControl::Start(const discovery::DriveRecordPtr& record,
                           std::shared_ptr<const reports::ExtraFieldList> fields, std::vector<std::wstring> values,
                           bool askFirst) {
  discovery::DriveTable* table = host_.GetDriveTable();
  settings::SettingsStore* settings = settings::GetSettingsStore();
  // The job's completion is checked apart from the record's state: while an earlier worker hasn't
  // marked its job ended, no second one starts on the same record.
  if (!table || !settings || JobRunningOn(record.get())) return false;

  // The disk as the operator is about to confirm it: the warning names it, the worker checks against it.
  shredding::ErasureJob job;
  {
    // The lock covers only the copying. It must be free again before the warning opens, because
    // the window goes on handling messages while the operator reads.
    framework::CriticalSectionGuard guard(table->lock);
    job.drive = record->identity;
    job.driveLetters = record->driveLetters;
  }
  job.extraFields = std::move(fields);
  job.extraFieldValues = std::move(values);

  // The question is asked only while GetShredWarning() returns false; a true value skips it, as
  // does askFirst = false.
  if (askFirst && !settings->GetShredWarning()) {
    if (!confirm_ || !confirm_(job.drive, job.driveLetters)) return false;
    // The window's messages ran while the operator read the warning: the disk may have gone meanwhile,
    // or the window may be closing.
    if (table->rowOf(record.get()) < 0 || !discovery::IsSettled(record->state.load()) || JobRunningOn(record.get()))
      return false;
  }
  // Taken only after the operator has agreed, so a refused warning leaves no worker registered.
  // The ticket then moves into the worker.
  framework::WorkerRegistry::Ticket ticket = host_.RegisterWorker();
  if (!ticket) return false;  // the window is closing

  job.method = settings->GetShredAlgo();
  job.formatAfterwards = settings->GetFormatDrive();
  // Read after the warning, so the time the operator spent on it isn't part of the erasure's.
  job.startTime = platform::SystemClock().NowSeconds();

  shredding::ShredWorkerSetup setup;
  setup.mailbox = host_.Mailbox();
  setup.table = table;
  setup.record = record;
  setup.job = std::move(job);
  setup.engine = host_.Engine();
  setup.progress = progress_;
  setup.reports = reports_;
  setup.completion = std::make_shared<shredding::JobCompletion>();
  // setup is moved into the worker below; what the jobs_ entry and BeginErasure need has to be
  // taken out before that.
  std::shared_ptr<shredding::JobCompletion> completion = setup.completion;
  const std::int64_t startTime = setup.job.startTime;
  std::wstring serial = setup.job.drive.serialNumber;
  auto worker = std::make_unique<shredding::CTVRRMShredThread>(std::move(setup), std::move(ticket));
  const bool started = framework::StartWorker(std::move(worker), nullptr, [&] {
    {
      framework::CriticalSectionGuard guard(table->lock);
      progress::BeginErasure(*record, startTime);
    }
    // The row shows the fresh run before the worker can report anything.
    host_.ShowDrive(record->deviceNumber());
    // Once listed, the job makes JobRunningOn refuse another start on this record until its
    // completion is marked ended.
    jobs_.push_back({record, completion, std::move(serial)});
  });
  if (!started) framework::Trace(L"DeviceNumber: %u: no thread for its erasure", record->deviceNumber());
  return started;
}

// Only notes the request and redraws the row; it doesn't wait for the worker, whose job counts as
// running until its completion says otherwise.
void ErasureControl::Abort(const discovery::DriveRecordPtr& record) {
  discovery::DriveTable* table = host_.GetDriveTable();
  if (!table) return;
  {
    framework::CriticalSectionGuard guard(table->lock);
    progress::RequestAbort(*record);
  }
  host_.ShowDrive(record->deviceNumber());
}

bool ErasureControl::JobRunningOn(const discovery::DriveRecord* record) const {
  for (const StartedJob& job : jobs_) {
    // The entry holds its record weakly. A record that is gone locks to null, so a new record at
    // the same address isn't mistaken for it.
    if (!job.completion->ended && job.record.lock().get() == record) return true;
  }
  return false;
}

// True when nothing was ever started, unlike AllJobsSucceeded, which needs at least one job.
bool ErasureControl::AllJobsEnded() const {
  for (const StartedJob& job : jobs_)
    if (!job.completion->ended) return false;
  return true;
}

bool ErasureControl::AllJobsSucceeded() const {
  for (const StartedJob& job : jobs_)
    if (!job.completion->ended || job.completion->resultCode != TVR_SHRED_OK || !job.completion->reportSaved)
      return false;
  return !jobs_.empty();
}

// Matches by serial number instead of by record, so the answer outlives the record. One successful
// job with its report saved is enough, even if another run on the same stick failed.
bool ErasureControl::ErasedStick(const std::wstring& serial) const {
  for (const StartedJob& job : jobs_)
    if (job.serial == serial && job.completion->ended && job.completion->resultCode == TVR_SHRED_OK &&
        job.completion->reportSaved)
      return true;
  return false;
}

std::wstring ErasureControl::Text(const std::wstring& key) const {
  CTVRLanguageManager* language = CTVRLanguageManager::Instance();
  return language ? language->GetText(key) : std::wstring();
}
