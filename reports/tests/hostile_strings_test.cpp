// Hostile texts through the text form: in the drive's texts, the well-known values, the extra fields,
// the name pattern and a field value that names the file. The host's xmllint checks every file left.
#include <gtest/gtest.h>

#include "reports/erasure_report.h"
#include "reports/report_naming.h"
#include "reports/tests/hostile_strings.h"

namespace {

using report_test::kSettingsKey;
using report_test::SetMachineString;

class HostileTextTest : public report_test::ReportTest {};

TEST_F(HostileTextTest, EveryReportIsWellFormedAndInTheReportFolder) {
  for (const report_test::HostileCase& c : report_test::HostileStrings()) {
    SCOPED_TRACE(c.what);
    // The registry stores no NUL inside a string: what follows one is not part of the value.
    const std::wstring registryText = c.text.substr(0, c.text.find(L'\0')).substr(0, 250);
    SetMachineString(report_test::kProductKey, L"business_name", registryText);
    for (const std::wstring& pattern : {registryText, std::wstring(L"[Extra:2:Value]")}) {
      SetMachineString(kSettingsKey, L"LogFileName", pattern);
      std::unique_ptr<reports::ErasureReport> report =
          reports::ErasureReport::Create(report_test::HostileSubject(c.text), {});
      report->WriteDriveReport(report_test::Succeeded());
      std::wstring saved;
      ASSERT_EQ(1, report->Save(&saved));
      EXPECT_EQ(folder_, reports::FolderOfPath(saved));
      const std::string file = report_test::ReadBytes(saved);
      EXPECT_EQ(1u, report_test::Count(file, "</report>\r\n")) << "the text never ends a report";
      EXPECT_EQ(1u, report_test::Count(file, "</reports>\r\n"));
    }
  }
  EXPECT_TRUE(prompts_.saveAsProposals().empty());
  EXPECT_TRUE(prompts_.messages().empty());
  const std::string all = report_test::ReadBytes(folder_ + L"all.xml");
  EXPECT_EQ(2 * report_test::HostileStrings().size(), report_test::Count(all, "</report>\r\n"));
  // Nothing escaped into the folders above.
  EXPECT_TRUE(report_test::HoldsOnlyFolders(reports::FolderOfPath(folder_.substr(0, folder_.size() - 1))));
  EXPECT_TRUE(report_test::HoldsOnlyFolders(report_test::OutputRoot()));
}

}  // namespace
