// The component form against the real report component, registered with regsvr32 in the test prefix
// as an installation registers it: the saved XML and its PDF twin carry the drive, the fields and the
// machine (unless "RemoveOperationInfoInLog"), and hostile texts still give valid files in the report
// folder. The host checks the files afterwards (schema, pdftotext, the ".expect" lists).
#include <gtest/gtest.h>

#include "reports/erasure_report.h"
#include "reports/machine_identity.h"
#include "reports/report_naming.h"
#include "reports/tests/hostile_strings.h"
#include "reports/wmi_connection.h"
#include "testing/scoped_registry.h"

namespace {

using report_test::Exists;
using report_test::kSettingsKey;
using report_test::ReadBytes;
using report_test::RunRegsvr32;
using report_test::SetMachineDword;
using report_test::SetMachineString;

std::string Utf8(const std::wstring& text) { return report_test::Utf8(text); }

class RealComponentTest : public report_test::ReportTest {
 protected:
  RealComponentTest() : ReportTest(L"component-real") {}
  // The /s switch suppresses regsvr32's message boxes, which would otherwise wait for a click
  // until the time limit. Registration happens once for all tests of the suite.
  static void SetUpTestSuite() { ASSERT_EQ(0u, RunRegsvr32(L"/s")); }
  static void TearDownTestSuite() { EXPECT_EQ(0u, RunRegsvr32(L"/u /s")); }

  // Runs one job from creation to saving; registry settings must be made before the call. Create
  // gets no second argument here and is expected to find the registered component itself. Returns
  // an empty path when no report was created.
  std::wstring RunJob(const reports::ReportSubject& subject) {
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(subject);
    EXPECT_TRUE(report && report->UsesComponent());
    if (!report) return {};
    // 3723 seconds, here in thousandths, are 1:02:03. The clock moves after Create, so the 14:05
    // expected in the file name and the start time is the start of the job, not its end.
    clock_.advance(3723 * 1000);
    report->WriteDriveReport(report_test::Succeeded());
    std::wstring saved;
    EXPECT_EQ(1, report->Save(&saved));
    return saved;
  }
  // Lines the host's check must find in the PDF twin of `report` ("!" first: must not find).
  static void Expect(const std::wstring& report, const std::vector<std::wstring>& lines) {
    std::string list;
    for (const std::wstring& line : lines) list += Utf8(line) + "\n";
    // 2024-05-01-1405.xml leads to 2024-05-01-1405.pdf.expect. Nothing is compared here, so a
    // wrong PDF does not fail the test itself.
    const std::wstring pdf = report.substr(0, report.find_last_of(L'.')) + L".pdf";
    report_test::WriteBytes(pdf + L".expect", list);
  }
};

TEST_F(RealComponentTest, SavedReportAndItsPdfCarryTheDriveTheFieldsAndTheMachine) {
  SetMachineString(report_test::kReportProductKey, L"erasure_person", L"Jane Doe");
  const std::wstring saved = RunJob(report_test::FixtureSubject());
  EXPECT_EQ(folder_ + L"2024-05-01-1405.xml", saved);
  const std::string xml = ReadBytes(saved);
  for (const char* part : {
           "<string name=\"serial\">AA0011223344</string>",
           "<string name=\"vendor\">Kingmax &amp; Sons</string>",
           "<string name=\"model\">DataStick &lt;Pro&gt;</string>",
           "<uint name=\"capacity\">16008609792</uint>",
           "<uint name=\"cleaned_sectors\">62533632</uint>",
           "<string name=\"state\">Successful</string>",
           "<string name=\"start_time\">2024-05-01T14:05:00+0200</string>",
           "<string name=\"erasure_standard_name\">",
           "<string name=\"erasure_person\">Jane Doe</string>",
           "<string name=\"info_operator\">Jane &lt;JD&gt; Doe</string>",
           "<section name=\"extra_order\">",
           "<string name=\"value\">A-17 &amp; B</string>",
           "<string name=\"computer_name\">REPORT-TEST-PC</string>",
       }) {
    EXPECT_NE(std::string::npos, xml.find(part)) << part;
  }
  // User name and system version differ between machines, so the expected texts are fetched at run
  // time. They are searched for unescaped, so the check needs a user name without characters that
  // XML escapes.
  EXPECT_NE(std::string::npos, xml.find("<string name=\"user_name\">" + Utf8(reports::UserNameText()) + "</string>"));
  EXPECT_NE(std::string::npos, xml.find("<string name=\"version\">" + Utf8(reports::OsVersionText()) + "</string>"));
  EXPECT_TRUE(Exists(folder_ + L"2024-05-01-1405.pdf"));
  Expect(saved,
         {L"AA0011223344", L"Kingmax & Sons", L"Jane Doe", L"A-17 & B", L"REPORT-TEST-PC", reports::UserNameText()});
  // Delivered to the "Extra" field's address: without a mail client, a ready mail in the outbox.
  EXPECT_FALSE(report_test::FilesIn(folder_ + L"Outbox").empty());
  EXPECT_FALSE(Exists(folder_ + L"all.xml")) << "the component form keeps no combined file";
}

TEST_F(RealComponentTest, NoMachineDataWithRemoveOperationInfoInLog) {
  SetMachineDword(kSettingsKey, L"RemoveOperationInfoInLog", 1);
  const std::wstring saved = RunJob(report_test::FixtureSubject());
  const std::string xml = ReadBytes(saved);
  EXPECT_EQ(std::string::npos, xml.find("REPORT-TEST-PC"));
  EXPECT_EQ(std::string::npos, xml.find(Utf8(reports::UserNameText())));
  EXPECT_EQ(std::string::npos, xml.find("operating_system"));
  // Shows that the report still carries the drive, so the three checks above do not pass merely
  // because the file is empty.
  EXPECT_NE(std::string::npos, xml.find("AA0011223344"));
  Expect(saved, {L"AA0011223344", L"!REPORT-TEST-PC", L"!" + reports::UserNameText()});
}

TEST_F(RealComponentTest, HostileTextsGiveValidReportsInTheFolder) {
  for (const report_test::HostileCase& c : report_test::HostileStrings()) {
    SCOPED_TRACE(c.what);
    // Without a NUL, find gives npos and substr keeps the whole text. The control characters case
    // is cut from 15 to 13 characters, the 10,000 characters case to 250.
    const std::wstring registryText = c.text.substr(0, c.text.find(L'\0')).substr(0, 250);
    SetMachineString(report_test::kProductKey, L"business_name", registryText);
    // The text reaches the file name in two ways: as the pattern itself and through a field's
    // value, which HostileSubject sets to the same text for all three fields.
    for (const std::wstring& pattern : {registryText, std::wstring(L"[Extra:2:Value]")}) {
      SetMachineString(kSettingsKey, L"LogFileName", pattern);
      const std::wstring saved = RunJob(report_test::HostileSubject(c.text));
      EXPECT_EQ(folder_, reports::FolderOfPath(saved));
      EXPECT_TRUE(Exists(saved));
    }
  }
  EXPECT_FALSE(Exists(folder_ + L"all.xml")) << "no call failed, so no report fell back to the text form";
  // Dropping the final backslash makes FolderOfPath give the folder above folder_, where a report
  // that climbed one level would lie.
  EXPECT_TRUE(report_test::HoldsOnlyFolders(reports::FolderOfPath(folder_.substr(0, folder_.size() - 1))));
}

// The component signs what it saves with the station's key, as the program does: the same certificate
// beside the reports, a detached signature beside the XML, an embedded one in the PDF (the host's
// openssl and pdfsig check them). The day's summary counts the erasure too.
TEST_F(RealComponentTest, SavedFilesAreSignedByTheStation) {
  const std::wstring saved = RunJob(report_test::FixtureSubject());
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(Exists(saved + L".p7s"));
  EXPECT_TRUE(Exists(folder_ + L"Perimo station REPORT-TEST-PC.cer"));
  EXPECT_NE(std::string::npos, ReadBytes(saved).find("signature=\"signed\" signer=\""));
  const std::string pdf = ReadBytes(saved.substr(0, saved.size() - 4) + L".pdf");
  EXPECT_NE(std::string::npos, pdf.find("/SubFilter /adbe.pkcs7.detached"));
  EXPECT_TRUE(Exists(folder_ + L"Summary 2024-05-01.pdf"));
  Expect(saved, {L"Signed by", L"Perimo station REPORT-TEST-PC", L"Signer's certificate, SHA-1 thumbprint", L"pdfsig",
                 L"Sanitised by", L"Validated by", L"!Not signed"});
  reports::WaitForUnsignedNoticeForTesting();
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(RealComponentTest, UnsignedReportsSayWhyAndTheOperatorIsToldOnce) {
  const struct {
    const char* what;
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* value;  // a string, or none for SignReports 0
    const char* reason;
    const wchar_t* told;
  } cases[] = {
      {"SignReports 0", kSettingsKey, L"SignReports", nullptr, "signing is switched off (SignReports is 0)",
       L"signing is switched off (SignReports is 0)"},
      // The provider's library is not there: the system refuses every container of it.
      {"container refused",
       L"Software\\Microsoft\\Cryptography\\Defaults\\Provider\\Microsoft Enhanced RSA and AES Cryptographic Provider",
       L"Image Path", L"missing-provider.dll", "the station&apos;s key container was refused: 0x",
       L"the station's key container was refused: 0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScopedRegistry registry;
    SetMachineString(kSettingsKey, L"LogPath", folder_);
    if (c.value) {
      SetMachineString(c.key, c.name, c.value);
    } else {
      SetMachineDword(c.key, c.name, 0);
    }
    reports::ResetUnsignedNoticeForTesting();
    const std::size_t before = prompts_.messages().size();
    const std::wstring first = RunJob(report_test::FixtureSubject());
    const std::wstring second = RunJob(report_test::FixtureSubject());
    for (const std::wstring& saved : {first, second}) {
      ASSERT_FALSE(saved.empty());
      EXPECT_FALSE(Exists(saved + L".p7s"));
      EXPECT_NE(std::string::npos,
                ReadBytes(saved).find(std::string("signature=\"unsigned\" unsigned_reason=\"") + c.reason));
      EXPECT_EQ(std::string::npos, ReadBytes(saved.substr(0, saved.size() - 4) + L".pdf").find("/ByteRange"));
      Expect(saved, {L"Not signed", L"Sanitised by", L"!Signed by"});
    }
    reports::WaitForUnsignedNoticeForTesting();
    const auto messages = prompts_.messages();
    ASSERT_EQ(before + 1, messages.size()) << "told once";
    EXPECT_NE(std::wstring::npos, messages.back().text.find(c.told)) << report_test::Narrow(messages.back().text);
  }
}

}  // namespace
