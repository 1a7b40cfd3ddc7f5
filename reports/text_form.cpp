/*
 * Builds a report's XML as one wide string, appended in document order: hardware items, optional
 * software part, the cleaner element with its disk, then the operator line and the report's end.
 * Texts from the input pass through Text or Attribute as they are appended, while numbers, times
 * and fixed words go in as they are. UserFieldTexts prepares the list a caller puts into the
 * input's fields, RenderReportText turns the input into the report, and DocumentText wraps that
 * result in the declaration and root.
 */
#include "reports/text_form.h"

#include "reports/report_times.h"
#include "reports/xml_text.h"

namespace reports {
namespace {

// Copies each char into one wchar_t without decoding, which is right only for ASCII such as the
// line constants of the header.
std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

std::wstring Text(const std::wstring& value) { return EscapeXmlText(value); }
std::wstring Attribute(const std::wstring& value) { return EscapeXmlAttribute(value); }

// The name goes in unescaped, so it must hold no character that XML reserves; only the value is
// escaped.
std::wstring HardwareItem(const wchar_t* name, const std::wstring& value) {
  // The first piece is made a wstring because two wide character pointers cannot be added.
  return std::wstring(L"<item name=\"") + name + L"\" source=\"hw\">" + Text(value) + L"</item>\r\n";
}

std::wstring Number(std::int64_t value) { return std::to_wstring(value); }

// Who erased the medium, where and for whom, as far as the report knows it; no line when it knows
// nothing.
std::wstring OperatorLine(const TextReportInput& input) {
  std::wstring attributes;
  // An empty value leaves its attribute out. Each attribute brings its own leading blank, so the
  // collected text can follow the element name directly, and an empty collection means that
  // nothing was known.
  const auto add = [&attributes](const wchar_t* name, const std::wstring& value) {
    if (!value.empty()) attributes += L" " + std::wstring(name) + L"=\"" + Attribute(value) + L"\"";
  };
  if (input.machine) {
    add(L"account", input.machine->userName);
    add(L"computer", input.machine->computerName);
  }
  add(L"organisation", input.parties.organisation);
  add(L"location", input.parties.location);
  add(L"customer", input.parties.customer);
  add(L"asset", input.parties.assetNumber);
  return attributes.empty() ? std::wstring() : L"<operator" + attributes + L"/>\r\n";
}

}  // namespace

// Elements are opened and closed by hand, so the order of the appends is the nesting: hardware
// closes before software opens, and disk closes before cleaner.
std::wstring RenderReportText(const TextReportInput& input) {
  const DriveValues& drive = input.drive;
  std::wstring text;
  text += L"<report id=\"" + Attribute(input.reportId) + L"\" product=\"12\" version=\"" +
          Attribute(input.versionText) + L"\">\r\n";
  text += L"<hardware pccheck=\"0\" hdsize=\"" + Attribute(drive.sizeText) + L"\">\r\n";
  text +=
      L"<item name=\"date\" source=\"hw\">" + Text(FormatLocalTime(input.times.start, L"%A %d %B %Y")) + L"</item>\r\n";
  text +=
      L"<item name=\"time\" source=\"hw\">" + Text(FormatLocalTime(input.times.start, L"%I:%M:%S %p")) + L"</item>\r\n";
  text += HardwareItem(L"serial", drive.serialNumber);
  text += HardwareItem(L"bios_make", drive.vendor);
  text += HardwareItem(L"bios_model", drive.product);
  for (const NamedValue& value : input.wellKnown) text += HardwareItem(value.name.c_str(), value.value);
  // These items carry the source "user" and a title, which sets them apart from the "hw" items
  // above. The key is escaped here, unlike a HardwareItem name.
  for (const UserFieldText& field : input.fields) {
    text += L"<item name=\"" + Attribute(field.key) + L"\" source=\"user\" title=\"" + Attribute(field.title) + L"\">" +
            Text(field.text) + L"</item>\r\n";
  }
  text += L"</hardware>\r\n";
  // Tests for presence, not content: a name that is present but empty still writes the software
  // part, with an empty version.
  if (input.operatingSystemName) {
    text += L"<software>\r\n<windows version=\"" + Attribute(*input.operatingSystemName) +
            L"\" serial=\"\" />\r\n</software>\r\n";
  }
  // Taken from the end of the erasure, whereas the date and time items above show its start.
  text += L"<cleaner seconds=\"" + Number(LocalEpochSeconds(input.times.now)) + L"\" clnseconds=\"0\">\r\n";
  text +=
      L"<disk disk=\"1\" partition=\"0\" smart=\"0\" remappedsectors=\"0\" secureeraseflag=\"0\" "
      L"secureerasetime=\"0\" issecurecleaned=\"0\">\r\n";
  // The product attribute joins vendor and product with one blank, which stays even when one of
  // them is empty. The element is left open here and closed by the next append.
  text += L"<gendev bus=\"" + Attribute(drive.busEnumerator) + L"\" product=\"" + Attribute(drive.vendor) + L" " +
          Attribute(drive.product) + L"\" serial=\"" + Attribute(drive.serialNumber) + L"\" rev=\"0\" sectors=\"" +
          Attribute(drive.sectorCountText) + L"\" size=\"" + Attribute(drive.sizeText) + L"\"";
  // The exact size and the one shown everywhere else, after the attributes readers of earlier reports know.
  text += L" bytes=\"" + std::to_wstring(drive.capacityBytes) + L"\" capacity=\"" + Attribute(drive.capacityText) +
          L"\" interface=\"" + Attribute(drive.interfaceType) + L"\"/>\r\n";

  const ErasureOutcome& outcome = input.outcome;
  // Worked out once, so that attributes showing the same figure agree: cleanedsectors and
  // readbacksectors both print figures.cleanedSectors.
  const ErasureFigures figures = FiguresOf(outcome, input.rounds, drive);
  // The final state alone is not enough: Done without erased gives iscleaned 0 and isstopped 0.
  // Both flags can be 0 together but never both 1, as they need different final states.
  const bool cleaned = outcome.finalState == discovery::DriveState::Done && outcome.erased;
  const bool stopped = outcome.finalState == discovery::DriveState::Aborted;
  // Every outcome other than Matched gives 0 here; the verification attribute further down carries
  // the word for the exact outcome.
  const bool verified = figures.verification == Verification::Matched;
  // This element stays open until the "/>" append below, so each piece added in between must start
  // with a blank and contain attributes only.
  text += L"<cleaninfo method=\"" + Attribute(input.methodText) + L"\" methodn=\"" + Number(input.method) +
          L"\" rounds=\"" + Number(input.rounds) + L"\" badsectors=\"0\" cleanedsectors=\"" +
          std::to_wstring(figures.cleanedSectors) + L"\" cleaningtime=\"" + Number(input.times.elapsedSeconds) +
          L"\" iscleaned=\"" + (cleaned ? L"1" : L"0") + L"\" isstopped=\"" + (stopped ? L"1" : L"0") +
          L"\" isformatted=\"" + (outcome.formatted ? L"1" : L"0") + L"\" reportcopied=\"0\" verified=\"" +
          (verified ? L"1" : L"0") + L"\"";
  // What happened, told after the attributes readers of earlier reports know.
  text += L" state=\"" + std::wstring(StateWord(figures.state)) + L"\" resultcode=\"" + Number(figures.resultCode) +
          L"\" resulttext=\"" + Attribute(input.resultText) + L"\" roundsrequested=\"" +
          Number(figures.roundsRequested) + L"\" roundscompleted=\"" + Number(figures.roundsCompleted) +
          L"\" readbacksectors=\"" + std::to_wstring(figures.cleanedSectors) + L"\" verification=\"" +
          VerificationWord(figures.verification) + L"\" format=\"" + FormatWord(figures.format) + L"\"";
  // Without a completed format there is no file system or label to name, so both attributes are
  // missing rather than empty.
  if (figures.format == FormatOutcome::Formatted) {
    text += L" filesystem=\"" + Attribute(figures.fileSystem) + L"\" volumelabel=\"" + Attribute(figures.volumeLabel) +
            L"\"";
  }
  text += L" category=\"" + std::wstring(kSanitisationCategory) + L"\" technique=\"" + kSanitisationTechnique +
          L"\" starttime=\"" + FormatIsoTime(input.times.start) + L"\" endtime=\"" + FormatIsoTime(input.times.now) +
          L"\"";
  if (!input.engineVersion.empty()) text += L" engineversion=\"" + Attribute(input.engineVersion) + L"\"";
  text += L"/>\r\n";
  text += L"</disk>\r\n</cleaner>\r\n";
  text += OperatorLine(input);
  text += L"<auth key=\"\" />\r\n" + Widen(kReportEndLine);
  return text;
}

// The report text is already XML and must not be escaped again, or its tags would turn into plain
// text. The declaration names UTF-8 but the result is wide text, so it has to be encoded, as
// ToUtf8 does, before it is written as bytes.
std::wstring DocumentText(const std::wstring& reportText) {
  return Widen(kXmlDeclarationLine) + Widen(kRootStartLine) + reportText + Widen(kRootEndLine);
}

std::vector<UserFieldText> UserFieldTexts(const ReportSubject& subject) {
  std::vector<UserFieldText> texts;
  if (!subject.extraFields) return texts;
  const std::vector<ExtraField>& fields = subject.extraFields->fields();
  // FieldValue takes the position of the field, not the field itself, so the index must run over
  // this same list in its own order.
  for (std::size_t i = 0; i < fields.size(); ++i)
    texts.push_back({fields[i].key, fields[i].title, FieldValue(subject, i)});
  return texts;
}

}  // namespace reports
