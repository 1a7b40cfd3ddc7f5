/*
 * Carries one job's report from its start time to the saved file, in the component's form while
 * component_ holds a value and as XML text otherwise. Create gathers what is known before the
 * erasure, WriteDriveReport adds the outcome and the end time, and Save writes the file. The
 * members keep every value the text form needs, so a component that fails during set-up, the drive
 * report or saving can be dropped at that point and the text rendered from them. Create,
 * WriteDriveReport and Save stop exceptions at their own level, so the private steps beneath them
 * may throw.
 */
#include "reports/erasure_report.h"

#include <windows.h>

#include <exception>
#include <new>

#include "framework/trace.h"
#include "localisation/language_manager.h"
#include "platform/clock.h"
#include "platform/operator_prompts.h"
#include "reports/combined_file.h"
#include "reports/machine_identity.h"
#include "reports/report_file.h"
#include "reports/report_naming.h"
#include "reports/save_as_prompt.h"
#include "reports/signing/report_signature.h"
#include "reports/signing/signed_files.h"
#include "reports/summary/daily_summary.h"
#include "reports/text_compare.h"
#include "reports/wmi_connection.h"
#include "reports/xml_text.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"

namespace reports {
namespace {

// The component is asked this many times to save, half a second apart, each time under a fresh name.
constexpr int kSaveAttempts = 10;
constexpr DWORD kSaveRetryMilliseconds = 500;

std::wstring LanguageText(const std::wstring& key) {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  return languages ? languages->GetText(key) : std::wstring();
}

std::wstring MethodText(const ReportSubject& subject) {
  return LanguageText(L"shred_algo_short_" + std::to_wstring(subject.method));
}

std::wstring ProgramVersionText() {
  settings::SystemUtilities* utilities = settings::GetSystemUtilities();
  return utilities ? utilities->GetFileVersionText(L"") : std::wstring();
}

// The first call returns the size including the terminating null, the second the length without
// it. A length not below the size means the path no longer fitted, for instance because the
// current directory changed in between; that counts as a failure and gives an empty text.
std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

// True when `path` names a file directly inside `folder` (which ends with a backslash).
bool LiesIn(const std::wstring& path, const std::wstring& folder) {
  // Both paths are made absolute first, so differing spellings of one folder still compare equal.
  // A path that cannot be resolved counts as outside, and a file in a subfolder does too.
  const std::wstring fullPath = FullPath(path);
  const std::wstring fullFolder = FullPath(folder);
  return !fullPath.empty() && !fullFolder.empty() && fullPath.size() > fullFolder.size() &&
         EqualsIgnoringCase(FolderOfPath(fullPath), fullFolder);
}

// A dot before the file name belongs to a folder and is left alone: "C:\a.b\report" comes back
// unchanged, while "C:\a.b\report.xml" loses its last four characters.
std::wstring WithoutExtension(const std::wstring& path) {
  const std::size_t dot = path.find_last_of(L'.');
  const std::size_t nameStart = FolderOfPath(path).size();
  return dot == std::wstring::npos || dot < nameStart ? path : path.substr(0, dot);
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty file that holds a report's name until the component saves over it; removed again unless
// the save succeeded.
class ReservedName {
 public:
  explicit ReservedName(std::wstring path) : path_(std::move(path)) {}
  ~ReservedName() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  ReservedName(const ReservedName&) = delete;
  ReservedName& operator=(const ReservedName&) = delete;
  void Keep() noexcept { path_.clear(); }

 private:
  // Empty means there is nothing to delete: either no file was reserved or Keep was called.
  std::wstring path_;
};

// Call it only from inside a catch block: the bare throw raises the current exception again to
// find its type, and without one the program would terminate.
void TraceFailure(const wchar_t* step) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    framework::Trace(L"Report: out of memory in %ls", step);
  } catch (const std::exception& e) {
    framework::Trace(L"Report: %ls failed (%hs)", step, e.what());
  } catch (...) {
    framework::Trace(L"Report: %ls failed", step);
  }
}

}  // namespace

// drive_ is built from subject_, not from the moved-from parameter; this works because the class
// declares subject_ first.
ErasureReport::ErasureReport(ReportSubject subject)
    : subject_(std::move(subject)), drive_(CopyDriveValues(subject_.drive)) {}

ErasureReport::~ErasureReport() = default;

std::unique_ptr<ErasureReport> ErasureReport::Create(ReportSubject subject,
                                                     const ComponentFactory& makeComponent) noexcept {
  try {
    std::unique_ptr<ErasureReport> report(new ErasureReport(std::move(subject)));
    report->Start(makeComponent);
    return report;
  } catch (...) {
    TraceFailure(L"creating the report");
    return nullptr;
  }
}

// Runs once, from Create. A missing WMI connection or component does not stop it. The values are
// read before the component is made, since both forms use them.
void ErasureReport::Start(const ComponentFactory& makeComponent) {
  systemInfo_ = std::make_unique<WmiConnection>();
  if (!systemInfo_->Connect()) systemInfo_.reset();
  // Also goes into the report's file name, and is the start from which WriteDriveReport works out
  // the elapsed time.
  startTime_ = platform::SystemClock().NowSeconds();
  productName_ = LanguageText(L"product_name");
  versionText_ = ProgramVersionText();
  reportId_ = NewReportId();
  engineVersion_ = EngineVersionText();
  reportPath_ = MakeReportPath(subject_, startTime_);
  wellKnown_ = ReadWellKnownValues();

  ReportComponentPtr component = makeComponent ? makeComponent() : ReportComponentPtr();
  if (!component) return;
  component_.emplace(std::move(component));
  try {
    component_->Initialize(productName_, versionText_);
    mailTo_ = component_->AddUserFields(wellKnown_, subject_);
  } catch (const ComponentCallFailed& failure) {
    FallBackToText(failure);
  }
}

// Switches to the text form for good, as nothing makes a component again. Clearing the address
// goes with it: no component is left to deliver to it.
void ErasureReport::FallBackToText(const ComponentCallFailed& failure) noexcept {
  framework::Trace(L"Report component: %ls failed (0x%08lx); the report is written as text", failure.operation,
                   static_cast<unsigned long>(failure.result));
  component_.reset();
  mailTo_.clear();
}

void ErasureReport::WriteDriveReport(const ErasureOutcome& outcome) noexcept {
  try {
    ++reportCount_;
    outcome_ = outcome;
    times_ = TimesAt(startTime_, platform::SystemClock().NowSeconds());
    // Set before the component calls, so that a failure in them does not make Save write the drive
    // report again with an empty outcome over the real one.
    driveReportWritten_ = true;
    if (component_) {
      component_->WriteDriveReport(drive_, subject_, outcome_, ResultText(outcome_.engineResult), times_, reportCount_);
      component_->AddCertificateFacts(PartiesOf(wellKnown_, subject_), engineVersion_);
    }
  } catch (const ComponentCallFailed& failure) {
    FallBackToText(failure);
  } catch (...) {
    TraceFailure(L"writing the drive report");
  }
}

// A component failure while saving is caught by the inner handler, and control then goes on to
// SaveAsText within the same call. Any other exception ends in a result of 0.
int ErasureReport::Save(std::wstring* savedPath) noexcept {
  try {
    if (!driveReportWritten_) WriteDriveReport(ErasureOutcome{});
    if (component_) {
      try {
        return SaveWithComponent(savedPath);
      } catch (const ComponentCallFailed& failure) {
        FallBackToText(failure);
      }
    }
    return SaveAsText(savedPath);
  } catch (...) {
    TraceFailure(L"saving the report");
    return 0;
  }
}

int ErasureReport::SaveWithComponent(std::wstring* savedPath) {
  if (reportPath_.empty()) reportPath_ = MakeReportPath(subject_, startTime_);
  if (savedPath) *savedPath = reportPath_;
  settings::SettingsStore* store = settings::GetSettingsStore();
  // Without a settings store the machine data is written, as it is when the setting is off.
  if (!(store && store->GetRemoveOperationInfoInLog())) {
    component_->AddMachineData({ComputerNameText(), UserNameText(), OsVersionText()});
  }

  const std::wstring folder = GetReportFolder();
  std::wstring lastTried;
  bool saved = false;
  // Ten attempts have nine pauses between them, so a component that keeps failing to save holds
  // the caller for at least 4.5 seconds before the text form takes over.
  for (int attempt = 0; attempt < kSaveAttempts && !saved; ++attempt) {
    if (attempt > 0) {
      platform::SystemClock().SleepMilliseconds(kSaveRetryMilliseconds);
      reportPath_ = MakeReportPath(subject_, startTime_);
      if (savedPath) *savedPath = reportPath_;
    }
    const std::wstring proposed = WithoutExtension(reportPath_) + L".xml";
    // The component may change the name, so its answer is checked against the report folder before
    // use.
    std::wstring file = component_->MakeFileName(proposed);
    // Whatever the component proposes, the report stays in the report folder.
    if (!LiesIn(file, folder)) file = proposed;
    // The name is taken at once (an empty file, which the component replaces), so a report saved by
    // another job meanwhile never gets the same one.
    NewFile reserved = CreateNewNumberedFile(file);
    if (reserved.handle) file = reserved.path;
    // Gets an empty path when no file could be reserved, so that its destructor never deletes a
    // file this attempt did not create. After a failed save it removes the empty file before the
    // next attempt.
    ReservedName placeholder(reserved.handle ? file : std::wstring());
    // Let go before SaveTo, so that this handle does not stand in the way when the component
    // writes to the same file.
    reserved.handle.reset();
    lastTried = file;
    saved = component_->SaveTo(file);
    if (saved) placeholder.Keep();
  }
  if (!saved) {
    // Ten failed saves would leave no report at all: the text form writes it instead.
    framework::Trace(L"Report component saved nothing after %d attempts; the report is written as text", kSaveAttempts);
    // The component still delivers the text report when there is an address.
    ComponentForm deliverer = std::move(*component_);
    // From here on the report counts as text, also for UsesComponent. Unlike FallBackToText this
    // keeps mailTo_, which the delivery below needs.
    component_.reset();
    const int result = SaveAsText(savedPath);
    if (result == 1 && !mailTo_.empty()) {
      // Caught here because Save would otherwise take the failure for a failed save and write the
      // text report a second time.
      try {
        deliverer.Deliver(mailTo_, productName_, reportPath_);
      } catch (const ComponentCallFailed& failure) {
        framework::Trace(L"Report component: Deliver failed (0x%08lx)", static_cast<unsigned long>(failure.result));
      }
    }
    return result;
  }
  // The name actually saved can differ from the one proposed, so the caller's path and reportPath_
  // are both brought up to date before the summary row is made.
  if (savedPath) *savedPath = lastTried;
  reportPath_ = lastTried;
  TellOperatorIfComponentLeftItUnsigned(lastTried);
  AddToDailySummary(folder, SummaryRowOf(drive_, outcome_, times_.now, MethodText(subject_), lastTried), times_.now);
  // A PDF of the same name beside the report is delivered in its place; without one the XML file
  // goes out.
  const std::wstring pdf = WithoutExtension(lastTried) + L".pdf";
  const std::wstring attachment = FileExists(pdf) ? pdf : lastTried;
  try {
    component_->Deliver(mailTo_, productName_, attachment);
  } catch (const ComponentCallFailed& failure) {
    // The report is saved; only its delivery failed.
    framework::Trace(L"Report component: Deliver failed (0x%08lx)", static_cast<unsigned long>(failure.result));
  }
  return 1;
}

// Collects the members into one input for the renderer. It relies on times_ and outcome_ from
// WriteDriveReport, which Save makes sure has run.
std::wstring ErasureReport::ReportText() {
  TextReportInput input;
  input.drive = drive_;
  input.reportId = reportId_;
  input.versionText = versionText_;
  input.wellKnown = wellKnown_;
  input.fields = UserFieldTexts(subject_);
  if (systemInfo_) input.operatingSystemName = ShortOperatingSystemName(systemInfo_->OperatingSystemName());
  input.method = subject_.method;
  input.methodText = MethodText(subject_);
  input.rounds = subject_.rounds;
  input.times = times_;
  input.outcome = outcome_;
  input.resultText = ResultText(outcome_.engineResult);
  settings::SettingsStore* store = settings::GetSettingsStore();
  if (!(store && store->GetRemoveOperationInfoInLog()))
    input.machine = MachineData{ComputerNameText(), UserNameText(), OsVersionText()};
  input.parties = PartiesOf(wellKnown_, subject_);
  input.engineVersion = engineVersion_;
  return RenderReportText(input);
}

int ErasureReport::SaveAsText(std::wstring* savedPath) {
  if (reportPath_.empty()) reportPath_ = MakeReportPath(subject_, startTime_);
  if (savedPath) *savedPath = reportPath_;
  const std::string report = ToUtf8(ReportText());
  // The declaration and root element go round the report only here; the combined file further down
  // receives the bare report.
  const std::string document = std::string(kXmlDeclarationLine) + kRootStartLine + report + kRootEndLine;

  // The folder may have gone since the job started (someone tidied up the reports).
  CreateFolderLevels(FolderOfPath(reportPath_));
  // The folder of the station's certificate, the day's summary and all.xml, wherever the report goes.
  const std::wstring folder = GetReportFolder();
  const SignedDocument signedDocument = SignTextDocument(document, folder);
  std::wstring filter;
  // Ends only when the files are written or the operator cancels. Each failure asks for another
  // path and tries again with the same signed document, so the signature is made just once.
  for (;;) {
    std::wstring written;
    const DWORD error = WriteNewReportPair(reportPath_, signedDocument.document, signedDocument.signature, written);
    if (error == ERROR_SUCCESS) {
      // The path really written may differ from the one asked for, and the messages and summary
      // below must name the real one.
      reportPath_ = written;
      break;
    }
    framework::Trace(L"Report %ls not written: error %lu", reportPath_.c_str(), error);
    if (filter.empty()) filter = SaveAsFilter(LanguageText(L"all_files"));
    std::wstring chosen;
    if (!AskWhereToSave(reportPath_, filter, chosen)) return 0;
    reportPath_ = chosen;
  }
  if (savedPath) *savedPath = reportPath_;
  if (signedDocument.signature.empty()) TellOperatorReportsAreUnsigned(signedDocument.unsignedReason);
  AddToDailySummary(folder, SummaryRowOf(drive_, outcome_, times_.now, MethodText(subject_), reportPath_), times_.now);

  settings::SettingsStore* store = settings::GetSettingsStore();
  // By now the drive's own report is on disk, so the result is 1 whatever becomes of the combined
  // file.
  if (store && store->GetDeactivateAllXML()) return 1;
  const CombinedAppend combined = AppendToCombinedFile(folder, report);
  if (combined.result != CombinedResult::Appended) {
    // The drive's own report is kept; the operator learns that the collection misses it.
    platform::Prompts().ShowMessage(nullptr, LanguageText(L"report_combined_file_failed") + L"\n\n" + reportPath_,
                                    productName_, MB_OK | MB_ICONWARNING);
  } else if (!combined.passedOver.empty()) {
    platform::Prompts().ShowMessage(
        nullptr,
        LanguageText(L"report_combined_file_passed_over") + L"\n\n" + combined.passedOver + L"\n" + combined.path,
        productName_, MB_OK | MB_ICONWARNING);
  }
  return 1;
}

}  // namespace reports
