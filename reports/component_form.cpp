/*
 * Fills a report component with the values of one drive's erasure, then has it name, save and
 * deliver the report. Each call to the component has its HRESULT checked, directly or through
 * Node, and a failure leaves as ComponentCallFailed; values already set are not taken back. Nodes
 * are addressed by the path strings the component returns. WriteDriveReport keeps the root's path
 * in `root_`, which AddCertificateFacts reuses or fetches for itself.
 */
#include "reports/component_form.h"

#include "platform/clock.h"
#include "reports/report_times.h"
#include "reports/text_compare.h"

namespace reports {
namespace {

constexpr wchar_t kString[] = L"string";
constexpr wchar_t kUint[] = L"uint";

// FAILED is true only for negative codes, so a success code other than S_OK, such as S_FALSE,
// passes as success.
void Check(const wchar_t* operation, HRESULT result) {
  if (FAILED(result)) throw ComponentCallFailed(operation, result);
}

}  // namespace

// TimesAt(100, 160) gives 60 elapsed seconds. The difference is negative when `now` lies before
// `start`, as after the clock was set back; nothing is corrected here.
DriveReportTimes TimesAt(std::int64_t start, std::int64_t now) { return {start, now, now - start}; }

// Callers make the component call inside the argument list, and that call fills `node`. It must
// stay a reference: the text is then read after the call has finished, whatever order the
// arguments are evaluated in. The result is a string of its own, so callers can use one Bstr for
// several calls.
std::wstring ComponentForm::Node(const wchar_t* operation, HRESULT result, const Bstr& node) const {
  Check(operation, result);
  return node.text();
}

void ComponentForm::Initialize(const std::wstring& productName, const std::wstring& programVersion) {
  Check(L"Initialize", component_->Initialize(Bstr(productName).get(), Bstr(programVersion).get()));
}

// Sets the well-known values first, then the extra fields, and returns the address to mail the
// report to, or an empty string when no field gives one. Key "Extra1" with title "Room" and value
// "12" becomes a node "fields\extra1" holding a title and a value; key "Name" becomes the plain
// value "name" under "fields", and its title is not written.
std::wstring ComponentForm::AddUserFields(const std::vector<NamedValue>& wellKnown, const ReportSubject& subject) {
  for (const NamedValue& value : wellKnown) {
    Check(L"SetValue", component_->SetValue(Bstr(value.name).get(), Bstr(value.value).get()));
  }
  std::wstring mailTo;
  if (!subject.extraFields) return mailTo;
  const std::vector<ExtraField>& fields = subject.extraFields->fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::wstring key = ToLowerCase(fields[i].key);
    // FieldValue takes the position in the list, so `i` must keep counting over `fields` itself,
    // without filtering or sorting.
    const std::wstring value = FieldValue(subject, i);
    if (StartsWithIgnoringCase(key, L"extra")) {
      // Only a field whose key begins with "extra" can name the address, and if several do, the
      // last one wins. The field is still written to the report like the others.
      if (EqualsIgnoringCase(fields[i].title, L"mailreporttoaddress")) mailTo = value;
      const std::wstring path = L"fields\\" + key;
      Check(L"SetFieldValue",
            component_->SetFieldValue(Bstr(path).get(), Bstr(L"title").get(), Bstr(fields[i].title).get()));
      Check(L"SetFieldValue", component_->SetFieldValue(Bstr(path).get(), Bstr(L"value").get(), Bstr(value).get()));
    } else {
      Check(L"SetFieldValue", component_->SetFieldValue(Bstr(L"fields").get(), Bstr(key).get(), Bstr(value).get()));
    }
  }
  return mailTo;
}

// Numbers travel as text too: `type` is what tells the component how to take `value`.
void ComponentForm::AddValue(const std::wstring& parent, const wchar_t* type, const wchar_t* name,
                             const std::wstring& value) {
  Check(L"AddValue", component_->AddValue(Bstr(parent).get(), Bstr(type).get(), Bstr(name).get(), Bstr(value).get()));
}

void ComponentForm::AddToBoth(const std::wstring& target, const std::wstring& disk, const wchar_t* type,
                              const wchar_t* name, const std::wstring& value) {
  AddValue(target, type, name, value);
  AddValue(disk, type, name, value);
}

// Records the drive twice, as a "target" under the root and as a "disk" under the shared "disks"
// node. AddToBoth keeps the values they share equal; the device identification goes to the target
// alone.
void ComponentForm::WriteDriveReport(const DriveValues& drive, const ReportSubject& subject,
                                     const ErasureOutcome& outcome, const std::wstring& resultText,
                                     const DriveReportTimes& times, int reportCount) {
  Bstr node;
  const std::wstring root = Node(L"GetRootNode", component_->GetRootNode(node.put()), node);
  root_ = root;
  std::wstring disks = Node(L"FindNode", component_->FindNode(Bstr(L"disks").get(), node.put()), node);
  // An empty path is taken to mean that there is no "disks" node yet. Creating one only then lets
  // an existing node receive the new disk.
  if (disks.empty()) disks = Node(L"CreateNode", component_->CreateNode(Bstr(L"disks").get(), node.put()), node);
  const std::wstring target =
      Node(L"AddChild", component_->AddChild(Bstr(root).get(), Bstr(L"target").get(), node.put()), node);
  const std::wstring disk =
      Node(L"AddChild", component_->AddChild(Bstr(disks).get(), Bstr(L"disk").get(), node.put()), node);

  const Location location = ParseLocation(drive.locationText);
  const std::wstring ident = Node(
      L"AddChild", component_->AddChild(Bstr(target).get(), Bstr(L"device_identification").get(), node.put()), node);
  AddValue(ident, kString, L"port", location.port);
  AddValue(ident, kString, L"path", location.path);
  AddValue(ident, kString, L"target", location.target);
  AddValue(ident, kString, L"lun", location.lun);
  AddValue(ident, kString, L"device_id", drive.deviceIdText);
  AddValue(target, kString, L"type", L"disk");
  AddValue(disk, kString, L"type", L"disk");

  // A "uint" must be a decimal number for the component: the sector count goes as the number its text
  // begins with, as it does in "cleaned_sectors".
  const std::uint64_t sectors = LeadingNumber(drive.sectorCountText);
  AddToBoth(target, disk, kString, L"model", drive.product);
  AddToBoth(target, disk, kString, L"vendor", drive.vendor);
  AddToBoth(target, disk, kString, L"serial", drive.serialNumber);
  AddToBoth(target, disk, kString, L"interface_type", drive.interfaceType);
  AddToBoth(target, disk, kUint, L"capacity", std::to_wstring(drive.capacityBytes));
  AddToBoth(target, disk, kUint, L"sectors", std::to_wstring(sectors));
  // Worked out once and used for the sector count, the state and the outcome values, so that these
  // cannot contradict each other within a report.
  const ErasureFigures figures = FiguresOf(outcome, subject.rounds, drive);
  AddValue(root, kUint, L"cleaned_sectors", std::to_wstring(figures.cleanedSectors));
  AddToBoth(target, disk, kUint, L"blocksize", drive.blockSizeText);

  AddValue(root, kUint, L"erasure_id", std::to_wstring(reportCount));
  AddValue(root, kString, L"state", ComponentStateWord(figures.state));
  AddValue(root, kString, L"elapsed_time", ElapsedText(times.elapsedSeconds));
  AddValue(root, kString, L"start_time", FormatIsoTime(times.start));
  AddValue(root, kString, L"end_time", FormatIsoTime(times.now));
  // Reads the clock again instead of using `times.now`, so it tells when the report was filled in
  // and can be later than "end_time".
  AddValue(root, kString, L"timestamp", FormatIsoTime(platform::SystemClock().NowSeconds()));
  Bstr standard;
  Check(L"GetStandardName", component_->GetStandardName(subject.method, standard.put()));
  AddValue(root, kString, L"erasure_standard_name", standard.text());
  AddOutcomeValues(root, figures, resultText);
  // The facts a certificate of sanitisation asks for, after everything readers of earlier reports know.
  AddToBoth(target, disk, kString, L"capacity_text", drive.capacityText);
  AddValue(root, kString, L"sanitization_category", kSanitisationCategory);
  AddValue(root, kString, L"sanitization_technique", kSanitisationTechnique);
  // The whole duration: "elapsed_time" leaves out whole days.
  AddValue(root, kUint, L"duration_seconds", std::to_wstring(times.elapsedSeconds < 0 ? 0 : times.elapsedSeconds));
}

void ComponentForm::AddCertificateFacts(const ReportParties& parties, const std::wstring& engineVersion) {
  // Holds pointers to the caller's strings, which is enough because the table does not outlive
  // this call.
  const std::pair<const wchar_t*, const std::wstring*> facts[] = {{L"organisation", &parties.organisation},
                                                                  {L"location", &parties.location},
                                                                  {L"customer", &parties.customer},
                                                                  {L"asset_number", &parties.assetNumber},
                                                                  {L"engine_version", &engineVersion}};
  for (const auto& [name, value] : facts) {
    // An empty fact is left out altogether, so the report has no value of that name instead of a
    // blank one.
    if (value->empty()) continue;
    // Needed when WriteDriveReport has not run on this object. Being inside the loop, the root is
    // asked for at most once, and not at all when each fact is empty.
    if (root_.empty()) {
      Bstr node;
      root_ = Node(L"GetRootNode", component_->GetRootNode(node.put()), node);
    }
    AddValue(root_, kString, name, *value);
  }
}

void ComponentForm::AddOutcomeValues(const std::wstring& root, const ErasureFigures& figures,
                                     const std::wstring& resultText) {
  // What happened, after the values readers of earlier reports know. The result code may be negative,
  // so it is a string.
  AddValue(root, kString, L"result_code", std::to_wstring(figures.resultCode));
  AddValue(root, kString, L"result_text", resultText);
  AddValue(root, kUint, L"rounds_requested", std::to_wstring(figures.roundsRequested));
  AddValue(root, kUint, L"rounds_completed", std::to_wstring(figures.roundsCompleted));
  // The same figure as "cleaned_sectors"; a change to one has to consider the other.
  AddValue(root, kUint, L"read_back_sectors", std::to_wstring(figures.cleanedSectors));
  AddValue(root, kString, L"verification", VerificationWord(figures.verification));
  AddValue(root, kString, L"format", FormatWord(figures.format));
  // Without a completed format these two values are absent, not empty, so a reader must look at
  // "format" first.
  if (figures.format == FormatOutcome::Formatted) {
    AddValue(root, kString, L"file_system", figures.fileSystem);
    AddValue(root, kString, L"volume_label", figures.volumeLabel);
  }
}

// Works on a section of its own and does not touch `root_`, so it does not depend on
// WriteDriveReport having run.
void ComponentForm::AddMachineData(const MachineData& machine) {
  Bstr node;
  const std::wstring os =
      Node(L"GetSection", component_->GetSection(Bstr(L"operating_system").get(), node.put()), node);
  AddValue(os, kString, L"computer_name", machine.computerName);
  AddValue(os, kString, L"user_name", machine.userName);
  AddValue(os, kString, L"version", machine.versionText);
}

std::wstring ComponentForm::MakeFileName(const std::wstring& proposed) {
  Bstr path;
  Check(L"MakeFileName", component_->MakeFileName(Bstr(proposed).get(), Bstr(L"xml").get(), path.put()));
  // The path the component filled in, which need not equal `proposed`; callers should go on with
  // this one.
  return path.text();
}

// There are two ways to fail, and callers must handle both: a failed call throws, while a call
// that succeeds without reporting 1 returns false. `saved` starts at 0, so a component that leaves
// it alone counts as not having saved.
bool ComponentForm::SaveTo(const std::wstring& path) {
  long saved = 0;
  Check(L"SaveTo", component_->SaveTo(Bstr(path).get(), &saved));
  return saved == 1;
}

// `mailTo` is passed on unchecked, so the empty string that AddUserFields can return reaches the
// component as it is.
void ComponentForm::Deliver(const std::wstring& mailTo, const std::wstring& productName,
                            const std::wstring& reportPath) {
  Check(L"Deliver", component_->Deliver(Bstr(mailTo).get(), Bstr(productName).get(), Bstr(reportPath).get()));
}

}  // namespace reports
