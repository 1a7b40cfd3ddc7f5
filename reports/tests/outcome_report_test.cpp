// Every outcome of an erasure told as it happened, in both report forms and in the certificate: the
// state (erased, aborted, failed with the result's code and text), the sectors written and read back,
// the rounds asked for and completed, the verification and the format. The component form runs
// through the real report component, registered in the test prefix; the host reads its PDFs with
// pdftotext (the ".expect" lists). Only an erased disk gets the certificate's title.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reports/erasure_report.h"
#include "reports/tests/report_test_support.h"

namespace {

using report_test::ReadBytes;
using report_test::RunRegsvr32;

// The fixture disk: 31266816 sectors of 512 bytes.
constexpr std::uint64_t kSectors = 31266816;
constexpr std::uint64_t kDiskBytes = kSectors * 512;

struct OutcomeCase {
  const char* name;
  std::int32_t method;
  std::int32_t rounds;
  std::int32_t engineResult;
  bool aborted;
  // The engine's bytes done when it stopped, in whole disks (a round is two: write, read-back); a
  // negative value: the engine never reported.
  double disksDone;
  bool formatRequested;
  bool formatted;
  // What both forms must say.
  const char* state;  // text form; the component says "Successful" for "erased"
  std::uint64_t cleanedSectors;
  std::int32_t roundsCompleted;
  const char* verification;
  const char* format;
  const wchar_t* resultText;  // in English
  // What the certificate must show.
  std::vector<std::wstring> pdfLines;
};

std::vector<OutcomeCase> Cases() {
  // clang-format off
  return {
      {"erased", 100, 2, 200, false, 4.0, false, false,
       "erased", kSectors * 2, 2, "matched", "not requested", L"Erased",
       {L"Erasure certificate", L"2 of 2 completed", L"Every pass read back: matched", L"Sanitised by",
        L"NIST SP 800-88 type", L"!NOT ERASED", L"!Erasure run by", L"!not reached"}},
      // Gutmann's 35 passes, stopped in the read-back of the sixth: five rounds and half of one.
      {"aborted in the sixth pass", 6, 35, -3, true, 11.5, false, false,
       "aborted", kSectors * 5 + kSectors / 2, 5, "incomplete", "not requested", L"Aborted",
       {L"NOT ERASED: the erasure was aborted", L"Aborted by the operator", L"5 of 35 completed",
        L"Method asked for", L"Clear (Overwrite), asked for, not reached", L"Erasure run by", L"!Sanitised by",
        L"!Erasure certificate", L"!Every pass read back"}},
      {"write error in the second round's write", 100, 2, -5, false, 2.3, false, false,
       "failed", kSectors, 1, "incomplete", "not requested", L"Failed: the drive could not be written",
       {L"NOT ERASED: the erasure failed (code -5)", L"Failed: the drive could not be written",
        L"1 of 2 completed", L"Erasure run by", L"!Sanitised by", L"!Erasure certificate"}},
      {"access denied before a byte", 100, 2, -7, false, 0.0, false, false,
       "failed", 0, 0, "not run", "not requested", L"Failed: access denied (erasing needs administrator rights)",
       {L"NOT ERASED: the erasure failed (code -7)", L"Not run: nothing was read back", L"!Erasure certificate"}},
      {"another erasure of the disk runs", 100, 2, -13, false, -1.0, false, false,
       "failed", 0, 0, "not run", "not requested", L"Failed: this drive is already being erased",
       {L"NOT ERASED: the erasure failed (code -13)", L"0 of 2 completed", L"!Erasure certificate"}},
      {"the disk changed", 100, 2, -100, false, -1.0, false, false,
       "failed", 0, 0, "not run", "not requested", L"Not erased: the drive is no longer the one listed",
       {L"NOT ERASED: the erasure failed (code -100)", L"the drive is no longer the one listed",
        L"!Erasure certificate"}},
      {"read-back mismatch", 100, 2, -4, false, 1.25, false, false,
       "failed", kSectors / 4, 0, "mismatch", "not requested", L"Failed: the drive was removed or cannot be read",
       {L"NOT ERASED: the erasure failed (code -4)", L"Read-back did not match", L"!Erasure certificate"}},
      {"erased, format failed", 100, 2, 200, false, 4.0, true, false,
       "erased", kSectors * 2, 2, "matched", "failed", L"Erased",
       {L"Erasure certificate", L"Failed: the drive is erased but not formatted"}},
      {"erased and formatted", 100, 2, 200, false, 4.0, true, true,
       "erased", kSectors * 2, 2, "matched", "formatted", L"Erased",
       {L"Erasure certificate", L"Formatted with FAT32, label \"Shredded\""}},
  };
  // clang-format on
}

reports::ErasureOutcome OutcomeOf(const OutcomeCase& c) {
  reports::ErasureOutcome outcome;
  outcome.engineResult = c.engineResult;
  outcome.erased = c.engineResult == 200;
  outcome.finalState = c.aborted ? discovery::DriveState::Aborted : discovery::DriveState::Done;
  if (c.disksDone >= 0) {
    outcome.jobBytes = kDiskBytes * 2 * static_cast<std::uint64_t>(c.rounds);
    const auto done = static_cast<std::uint64_t>(c.disksDone * static_cast<double>(kDiskBytes));
    outcome.bytesLeft = outcome.jobBytes - done;
  }
  outcome.formatRequested = c.formatRequested;
  outcome.formatted = c.formatted;
  if (c.formatted) {
    outcome.fileSystem = L"FAT32";
    outcome.volumeLabel = L"Shredded";
  }
  return outcome;
}

std::string Attribute(const char* name, const std::string& value) {
  std::string text(name);
  text.append("=\"").append(value).append("\"");
  return text;
}
std::string Value(const char* type, const char* name, const std::string& value) {
  std::string text("<");
  text.append(type).append(" name=\"").append(name).append("\">").append(value).append("</").append(type).append(">");
  return text;
}

class OutcomeReportTest : public report_test::ReportTest {
 protected:
  OutcomeReportTest() : ReportTest(L"component-real") {}
  static void SetUpTestSuite() { ASSERT_EQ(0u, RunRegsvr32(L"/s")); }
  static void TearDownTestSuite() { EXPECT_EQ(0u, RunRegsvr32(L"/u /s")); }

  static reports::ReportSubject SubjectOf(const OutcomeCase& c) {
    reports::ReportSubject subject = report_test::FixtureSubject();
    subject.method = c.method;
    subject.rounds = c.rounds;
    subject.extraFieldValues[2].clear();  // no mail to deliver
    return subject;
  }

  std::wstring Run(const OutcomeCase& c, bool component) {
    std::unique_ptr<reports::ErasureReport> report =
        component ? reports::ErasureReport::Create(SubjectOf(c)) : reports::ErasureReport::Create(SubjectOf(c), {});
    EXPECT_TRUE(report && report->UsesComponent() == component);
    if (!report) return {};
    clock_.advance(60 * 1000);
    report->WriteDriveReport(OutcomeOf(c));
    std::wstring saved;
    EXPECT_EQ(1, report->Save(&saved));
    return saved;
  }
};

TEST_F(OutcomeReportTest, EveryOutcomeIsToldAsItHappenedInBothFormsAndTheCertificate) {
  const std::wstring componentFolder = folder_;
  const std::wstring textFolder = report_test::FreshTestFolder(L"outcome-text");
  for (const OutcomeCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string cleaned = std::to_string(c.cleanedSectors);
    const std::string completed = std::to_string(c.roundsCompleted);
    const std::string code = std::to_string(c.engineResult);
    const std::string resultText = report_test::Utf8(c.resultText);

    report_test::SetMachineString(report_test::kSettingsKey, L"LogPath", textFolder);
    const std::string text = ReadBytes(Run(c, false));
    for (const std::string& part : {
             Attribute("cleanedsectors", cleaned),
             Attribute("iscleaned", c.engineResult == 200 ? "1" : "0"),
             Attribute("isstopped", c.aborted ? "1" : "0"),
             Attribute("isformatted", c.formatted ? "1" : "0"),
             Attribute("state", c.state),
             Attribute("resultcode", code),
             Attribute("resulttext", resultText),
             Attribute("roundsrequested", std::to_string(c.rounds)),
             Attribute("roundscompleted", completed),
             Attribute("readbacksectors", cleaned),
             Attribute("verification", c.verification),
             Attribute("format", c.format),
         }) {
      EXPECT_NE(std::string::npos, text.find(part)) << "text form: " << part;
    }
    EXPECT_EQ(c.formatted, text.find("filesystem=\"FAT32\" volumelabel=\"Shredded\"") != std::string::npos);

    report_test::SetMachineString(report_test::kSettingsKey, L"LogPath", componentFolder);
    const std::wstring saved = Run(c, true);
    const std::string xml = ReadBytes(saved);
    const std::string state = std::string(c.state) == "erased" ? "Successful" : c.state;
    for (const std::string& part : {
             Value("uint", "cleaned_sectors", cleaned),
             Value("string", "state", state),
             Value("string", "result_code", code),
             Value("string", "result_text", resultText),
             Value("uint", "rounds_requested", std::to_string(c.rounds)),
             Value("uint", "rounds_completed", completed),
             Value("uint", "read_back_sectors", cleaned),
             Value("string", "verification", c.verification),
             Value("string", "format", c.format),
         }) {
      EXPECT_NE(std::string::npos, xml.find(part)) << "component form: " << part;
    }
    EXPECT_EQ(c.formatted, xml.find(Value("string", "file_system", "FAT32")) != std::string::npos);

    std::vector<std::wstring> lines = c.pdfLines;
    lines.push_back(L"Sectors cleaned");
    lines.push_back(std::to_wstring(c.cleanedSectors));
    std::string list;
    for (const std::wstring& line : lines) list += report_test::Utf8(line) + "\n";
    const std::wstring pdf = saved.substr(0, saved.find_last_of(L'.')) + L".pdf";
    EXPECT_TRUE(report_test::Exists(pdf));
    report_test::WriteBytes(pdf + L".expect", list);
  }
}

// What a certificate of sanitisation names beyond the erasure, in both forms and on the page: who
// (operator, account, computer, the organisation, location, customer and asset number that fields and
// well-known values name), the media's exact size, the kind of sanitisation, the times with their zone
// and the whole duration, the digest and the signer, and the lines for two signatures. Left for the
// host check and the screenshots: an erased and an aborted erasure, in English and in German.
TEST_F(OutcomeReportTest, CertificatesNameWhoTheMediaAndTheSanitisation) {
  report_test::SetMachineString(report_test::kReportProductKey, L"erasure_person", L"Jane Doe");
  report_test::SetMachineString(report_test::kReportProductKey, L"business_name", L"Acme Recycling Ltd");
  report_test::SetMachineString(report_test::kReportProductKey, L"business_location", L"Berlin, Hall 3");
  const std::wstring componentFolder = folder_;
  // The text form's files are not the component's: the schema check leaves them alone there.
  const std::wstring textFolder = report_test::FreshTestFolder(L"certificate-text");
  for (const wchar_t* language : {L"ENU", L"DEU"}) {
    for (int i = 0; i < languages_->LanguageCount(); ++i) {
      if (languages_->GetString(i, L"Language_codes") == language) languages_->SetLanguage(i);
    }
    languages_.reset();
    languages_.reset(CTVRLanguageManager::Instance());
    ASSERT_TRUE(languages_);
    for (const OutcomeCase& c : {Cases()[0], Cases()[1]}) {
      SCOPED_TRACE(report_test::Narrow(language) + " " + c.name);
      reports::ReportSubject subject = SubjectOf(c);
      std::vector<reports::ExtraField> fields = subject.extraFields->fields();
      fields.push_back({L"ExtraCustomer", std::wstring(language) == L"DEU" ? L"Kunde" : L"Customer"});
      fields.push_back({L"ExtraAsset", std::wstring(language) == L"DEU" ? L"Inventarnummer" : L"Asset number"});
      subject.extraFields = std::make_shared<const reports::ExtraFieldList>(std::move(fields));
      subject.extraFieldValues.push_back(L"Northwind Traders");
      subject.extraFieldValues.push_back(L"INV-0042");

      const std::wstring name = std::wstring(language) + L"-" + (c.aborted ? L"aborted" : L"erased") + L"\\";
      for (bool component : {false, true}) {
        report_test::SetMachineString(report_test::kSettingsKey, L"LogPath",
                                      (component ? componentFolder : textFolder) + name);
        std::unique_ptr<reports::ErasureReport> report =
            component ? reports::ErasureReport::Create(subject) : reports::ErasureReport::Create(subject, {});
        ASSERT_TRUE(report && report->UsesComponent() == component);
        clock_.advance(26 * 3600 * 1000 + 125 * 1000);  // a day and more: the duration keeps the day
        report->WriteDriveReport(OutcomeOf(c));
        std::wstring saved;
        ASSERT_EQ(1, report->Save(&saved));
        const std::string xml = ReadBytes(saved);
        const std::vector<std::string> parts =
            component ? std::vector<std::string>{Value("string", "capacity_text", "14.91 GB"),
                                                 Value("string", "sanitization_category", "Clear"),
                                                 Value("string", "sanitization_technique", "Overwrite"),
                                                 Value("uint", "duration_seconds", "93725"),
                                                 Value("string", "organisation", "Acme Recycling Ltd"),
                                                 Value("string", "location", "Berlin, Hall 3"),
                                                 Value("string", "customer", "Northwind Traders"),
                                                 Value("string", "asset_number", "INV-0042")}
                      : std::vector<std::string>{"bytes=\"16008609792\" capacity=\"14.91 GB\" interface=\"USB\"",
                                                 "category=\"Clear\" technique=\"Overwrite\" starttime=\"",
                                                 "cleaningtime=\"93725\"",
                                                 "organisation=\"Acme Recycling Ltd\" location=\"Berlin, Hall 3\" "
                                                 "customer=\"Northwind Traders\" asset=\"INV-0042\"/>"};
        for (const std::string& part : parts) EXPECT_NE(std::string::npos, xml.find(part)) << part;
        if (!component) continue;
        std::string expect = c.aborted ? "NOT ERASED: the erasure was aborted\n!Erasure certificate\n"
                                       : "Erasure certificate\n!NOT ERASED\n";
        expect +=
            "Jane Doe\nAcme Recycling Ltd\nBerlin, Hall 3\nNorthwind Traders\nINV-0042\n16008609792 bytes (14.91 GB)\n"
            "Clear (Overwrite)\n26:02:05 (93725 s)\nSigner's certificate, SHA-1 thumbprint\nValidated by\n";
        report_test::WriteBytes(saved.substr(0, saved.find_last_of(L'.')) + L".pdf.expect", expect);
      }
    }
  }
}

// The certificate of an aborted erasure with the operator's language German: the result's text is
// the language's, the page says NOT ERASED all the same.
TEST_F(OutcomeReportTest, AnAbortedErasureInGermanIsNotACertificateEither) {
  for (int i = 0; i < languages_->LanguageCount(); ++i) {
    if (languages_->GetString(i, L"Language_codes") == L"DEU") languages_->SetLanguage(i);
  }
  languages_.reset();
  languages_.reset(CTVRLanguageManager::Instance());
  ASSERT_TRUE(languages_);
  const OutcomeCase aborted = Cases()[1];
  const std::wstring saved = Run(aborted, true);
  const std::string xml = ReadBytes(saved);
  EXPECT_NE(std::string::npos, xml.find(Value("string", "result_text", report_test::Utf8(L"Abgebrochen"))));
  const std::wstring pdf = saved.substr(0, saved.find_last_of(L'.')) + L".pdf";
  report_test::WriteBytes(pdf + L".expect", "NOT ERASED: the erasure was aborted\n!Erasure certificate\n");
}

}  // namespace
