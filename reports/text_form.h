// The text form of a report: the XML the program writes itself when the report component is not
// there. One report runs from its "<report" line to its "</report>" line; a report file holds the
// declaration, the root "<reports>", that one report and the root's end. Lines end with CR LF; every
// text from outside is escaped (xml_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/certificate_facts.h"
#include "reports/component_form.h"
#include "reports/drive_values.h"
#include "reports/erasure_figures.h"
#include "reports/report_subject.h"
#include "reports/well_known_values.h"

namespace reports {

inline constexpr char kXmlDeclarationLine[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
inline constexpr char kRootStartLine[] = "<reports>\r\n";
inline constexpr char kRootEndLine[] = "</reports>\r\n";
inline constexpr char kReportEndLine[] = "</report>\r\n";

struct UserFieldText {
  std::wstring key;
  std::wstring title;
  std::wstring text;
};

// Everything one text report shows.
struct TextReportInput {
  DriveValues drive;
  std::wstring reportId;     // two random numbers 0 to 32767, one after the other
  std::wstring versionText;  // the program's file version
  std::vector<NamedValue> wellKnown;
  std::vector<UserFieldText> fields;
  std::optional<std::wstring> operatingSystemName;  // none: no system information, no "software" part
  std::int32_t method = 0;
  std::wstring methodText;  // the method's short name in the current language
  std::int32_t rounds = 0;
  DriveReportTimes times;
  ErasureOutcome outcome;
  std::wstring resultText;  // the result's text in the current language (ResultText)
  // What a certificate of sanitisation names beyond the erasure.
  std::optional<MachineData> machine;  // none: "RemoveOperationInfoInLog" keeps it out
  ReportParties parties;
  std::wstring engineVersion;  // empty: unknown, left out
};

// The report, from its start line to its end line, each line ending with CR LF.
std::wstring RenderReportText(const TextReportInput& input);

// A whole document holding that one report: the declaration, the root and the report.
std::wstring DocumentText(const std::wstring& reportText);

// The user fields of a subject as the text form lists them.
std::vector<UserFieldText> UserFieldTexts(const ReportSubject& subject);

}  // namespace reports
