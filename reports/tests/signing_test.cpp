// Signed reports of the text form: the station's key and certificate, the detached signature beside
// each report, what an unsigned report says and what the operator hears. The host's openssl checks
// the signatures these tests leave (check_signatures.sh).
#include <gtest/gtest.h>

#include <chrono>

#include "reports/erasure_report.h"
#include "reports/signing/report_signature.h"
#include "reports/signing/report_signer.h"
#include "reports/tests/report_test_support.h"

namespace {

using report_test::Exists;
using report_test::kSettingsKey;
using report_test::ReadBytes;
using report_test::SetMachineDword;
using report_test::SetMachineString;

constexpr wchar_t kProviderKey[] =
    L"Software\\Microsoft\\Cryptography\\Defaults\\Provider\\Microsoft Enhanced RSA and AES Cryptographic Provider";

class SigningTest : public report_test::ReportTest {
 protected:
  SigningTest() : ReportTest(L"signing") {}
  void SetUp() override {
    ReportTest::SetUp();
    reports::ResetUnsignedNoticeForTesting();
  }

  std::wstring SaveTextReport(const reports::ErasureOutcome& outcome = report_test::Succeeded()) {
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
    EXPECT_TRUE(report && !report->UsesComponent());
    std::wstring saved;
    if (!report) return saved;
    report->WriteDriveReport(outcome);
    EXPECT_EQ(1, report->Save(&saved));
    return saved;
  }
};

// The first report makes the station's key and certificate; the next ones use them, and the
// certificate beside the reports stays the one file it was.
TEST_F(SigningTest, TextReportsAreSignedByTheStation) {
  const std::wstring first = SaveTextReport();
  ASSERT_FALSE(first.empty());
  const reports::StationIdentity station = reports::ThisStation();
  EXPECT_EQ(L"Perimo station REPORT-TEST-PC.cer", station.CertificateFileName());
  const std::wstring certificatePath = folder_ + station.CertificateFileName();
  const std::string certificate = ReadBytes(certificatePath);
  EXPECT_EQ(0u, certificate.find("-----BEGIN CERTIFICATE-----")) << "the form openssl -CAfile reads";
  WIN32_FILE_ATTRIBUTE_DATA before{};
  ASSERT_TRUE(GetFileAttributesExW(certificatePath.c_str(), GetFileExInfoStandard, &before));

  const std::wstring second = SaveTextReport();
  ASSERT_NE(first, second);
  for (const std::wstring& saved : {first, second}) {
    EXPECT_TRUE(Exists(saved + L".p7s")) << report_test::Narrow(saved);
    EXPECT_NE(std::string::npos, ReadBytes(saved).find("<signature state=\"signed\" signer=\""));
  }
  WIN32_FILE_ATTRIBUTE_DATA after{};
  ASSERT_TRUE(GetFileAttributesExW(certificatePath.c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(0, CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime)) << "written once";
  EXPECT_EQ(certificate, ReadBytes(certificatePath));
  EXPECT_TRUE(prompts_.messages().empty());
}

// A deleted certificate file comes back as the same certificate: the key and certificate live on in
// the machine's container and store.
TEST_F(SigningTest, MissingCertificateFileIsWrittenAgain) {
  SaveTextReport();
  const std::wstring certificatePath = folder_ + reports::ThisStation().CertificateFileName();
  const std::string certificate = ReadBytes(certificatePath);
  ASSERT_TRUE(DeleteFileW(certificatePath.c_str()));
  SaveTextReport();
  EXPECT_EQ(certificate, ReadBytes(certificatePath));
}

struct UnsignedCase {
  const char* what;
  void (*arrange)();
  const char* reason;
};

void SwitchSigningOff() { SetMachineDword(kSettingsKey, L"SignReports", 0); }
// The provider's library is not there: the system refuses every container of it.
void RefuseTheContainer() { SetMachineString(kProviderKey, L"Image Path", L"missing-provider.dll"); }
void NameAMissingCertificate() {
  SetMachineString(kSettingsKey, L"SigningCertificate", L"00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33");
}

TEST_F(SigningTest, UnsignedReportsAreWrittenMarkedAndToldOnce) {
  const UnsignedCase cases[] = {
      {"SignReports 0", SwitchSigningOff, "signing is switched off (SignReports is 0)"},
      {"container refused", RefuseTheContainer, "the station's key container was refused: 0x"},
      {"certificate not in the store", NameAMissingCertificate,
       "the certificate 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 (SigningCertificate) is not in "
       "the machine's My store"},
  };
  for (const UnsignedCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScopedRegistry registry;
    SetMachineString(kSettingsKey, L"LogPath", folder_);
    c.arrange();
    reports::ResetUnsignedNoticeForTesting();
    const std::size_t messagesBefore = prompts_.messages().size();
    const std::wstring first = SaveTextReport();
    const std::wstring second = SaveTextReport();
    for (const std::wstring& saved : {first, second}) {
      ASSERT_FALSE(saved.empty());
      EXPECT_FALSE(Exists(saved + L".p7s"));
      const std::string xml = ReadBytes(saved);
      EXPECT_NE(std::string::npos, xml.find(std::string("<signature state=\"unsigned\" reason=\"") + c.reason)) << xml;
    }
    const auto messages = prompts_.messages();
    ASSERT_EQ(messagesBefore + 1, messages.size()) << "told once";
    EXPECT_EQ(0u, messages.back().text.find(languages_->GetText(L"report_unsigned")));
    EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), messages.back().flags);
  }
}

TEST_F(SigningTest, TheNewTextsAreInBothLanguages) {
  for (const wchar_t* key : {L"report_unsigned", L"summary_title", L"summary_columns", L"summary_result_erased"}) {
    EXPECT_FALSE(languages_->GetString(0, key).empty()) << report_test::Narrow(key);
    EXPECT_NE(languages_->GetString(0, key), languages_->GetString(1, key)) << report_test::Narrow(key);
  }
}

}  // namespace
