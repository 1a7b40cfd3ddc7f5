/*
 * Adapts reports::ErasureReport to the ErasureReportWriter interface that the worker calls. Begin
 * copies the job into a ReportSubject and creates the report; Finish translates the worker's
 * outcome into the reports' own ErasureOutcome, writes it and saves. Both calls share report_, so
 * Begin has to come first and one ProgramReport serves one job: Finish drops the report at its
 * end.
 */
#include "shredding/erasure_report_binding.h"

#include <string>

#include "framework/trace.h"
#include "reports/erasure_report.h"

namespace shredding {
namespace {

class ProgramReport final : public ErasureReportWriter {
 public:
  void Begin(const ErasureJob& job, int rounds) override {
    reports::ReportSubject subject;
    subject.drive = job.drive;
    subject.method = job.method;
    subject.rounds = rounds;
    subject.extraFields = job.extraFields;
    subject.extraFieldValues = job.extraFieldValues;
    report_ = reports::ErasureReport::Create(std::move(subject));
  }

  bool Finish(const ErasureOutcome& outcome) override {
    // Without a report, because Begin was not called or Create gave none or threw, the job counts
    // as not saved.
    if (!report_) return false;
    reports::ErasureOutcome written;
    written.engineResult = outcome.resultCode;
    written.erased = outcome.erased;
    written.formatted = outcome.formatted;
    // The state the outcome report leaves the disk in: Lost is only passed through on the way there.
    written.finalState = outcome.aborted ? discovery::DriveState::Aborted : discovery::DriveState::Done;
    written.jobBytes = outcome.jobBytes;
    written.bytesLeft = outcome.bytesLeft;
    written.formatRequested = outcome.formatRequested;
    written.fileSystem = outcome.fileSystem;
    written.volumeLabel = outcome.volumeLabel;
    report_->WriteDriveReport(written);
    std::wstring savedPath;
    // Only a result of 1 counts as saved; the worker turns false into kStatusReportMissing.
    const bool saved = report_->Save(&savedPath) == 1;
    if (!saved) framework::Trace(L"Report of %ls not saved", report_->ReportPath().c_str());
    report_.reset();  // before the worker leaves its apartment
    return saved;
  }

 private:
  std::unique_ptr<reports::ErasureReport> report_;
};

}  // namespace

ReportWriterFactory ProgramReportWriters() {
  return [](const ErasureJob&) -> std::unique_ptr<ErasureReportWriter> { return std::make_unique<ProgramReport>(); };
}

}  // namespace shredding
