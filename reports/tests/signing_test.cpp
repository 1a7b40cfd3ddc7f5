// Signed reports of the text form: the station's key and certificate, the detached signature beside
// each report, what an unsigned report says and what the operator hears. The host's openssl checks
// the signatures these tests leave (check_signatures.sh).
#include <gtest/gtest.h>

#include <chrono>

#include "reports/erasure_report.h"
#include "reports/signing/report_signature.h"
#include "reports/signing/report_signer.h"
#include "reports/signing/signed_files.h"
#include "reports/tests/report_test_support.h"

namespace {

using report_test::Exists;
using report_test::kSettingsKey;
using report_test::ReadBytes;
using report_test::SetMachineDword;
using report_test::SetMachineString;

// Saves reports through ErasureReport and then looks at what is left: the files in the folder, the
// signature line inside each report and the messages recorded by the fake prompts. Each test
// arranges the machine's settings before it saves, because they decide whether the station, a
// named certificate or nobody signs. The pair test works one level lower and calls
// WriteNewReportPair directly. The once-only notice about unsigned reports keeps its state between
// reports, so it is reset before every test and every unsigned case.
constexpr wchar_t kProviderKey[] =
    L"Software\\Microsoft\\Cryptography\\Defaults\\Provider\\Microsoft Enhanced RSA and AES Cryptographic Provider";

class SigningTest : public report_test::ReportTest {
 protected:
  SigningTest() : ReportTest(L"signing") {}
  void SetUp() override {
    ReportTest::SetUp();
    // Comes after the base SetUp, so private settings and fake prompts are in place. Without it, a
    // notice already given in an earlier test could suppress the one a later test expects.
    reports::ResetUnsignedNoticeForTesting();
  }

  // Builds a new report from the fixture subject, writes the outcome and returns the path Save
  // reports, or an empty text if no report was created. It uses EXPECT because gtest's ASSERT
  // macros need a void function; callers that depend on the path check it themselves.
  std::wstring SaveTextReport(const reports::ErasureOutcome& outcome = report_test::Succeeded()) {
    std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(report_test::FixtureSubject(), {});
    // Guards against testing the wrong path: a report that goes through the component would not be
    // the text form.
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
  // The name contains the computer name that ReportTest::SetUp wrote into the private registry.
  EXPECT_EQ(L"Perimo station REPORT-TEST-PC.cer", station.CertificateFileName());
  const std::wstring certificatePath = folder_ + station.CertificateFileName();
  const std::string certificate = ReadBytes(certificatePath);
  EXPECT_EQ(0u, certificate.find("-----BEGIN CERTIFICATE-----")) << "the form openssl -CAfile reads";
  WIN32_FILE_ATTRIBUTE_DATA before{};
  ASSERT_TRUE(GetFileAttributesExW(certificatePath.c_str(), GetFileExInfoStandard, &before));

  const std::wstring second = SaveTextReport();
  // Both reports have the same subject and the same fixed time and must still get separate files.
  ASSERT_NE(first, second);
  for (const std::wstring& saved : {first, second}) {
    EXPECT_TRUE(Exists(saved + L".p7s")) << report_test::Narrow(saved);
    EXPECT_NE(std::string::npos, ReadBytes(saved).find("<signature state=\"signed\" signer=\""));
  }
  WIN32_FILE_ATTRIBUTE_DATA after{};
  ASSERT_TRUE(GetFileAttributesExW(certificatePath.c_str(), GetFileExInfoStandard, &after));
  // Comparing contents alone would miss a rewrite with identical bytes; the write time shows it.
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
  // Must succeed, or the old file would still be there and the comparison below would prove
  // nothing.
  ASSERT_TRUE(DeleteFileW(certificatePath.c_str()));
  SaveTextReport();
  // A newly generated key would change the bytes, so equality shows that the existing certificate
  // was written out again.
  EXPECT_EQ(certificate, ReadBytes(certificatePath));
}

// A certificate of the organisation, with its key in a container of its own, in the machine's store;
// the auditor's copy of it goes to `folder` (for the host's check).
std::wstring AddOrganisationCertificate(const std::wstring& folder) {
  HCRYPTPROV provider = 0;
  // CRYPT_NEWKEYSET fails if a container of this name exists, so the function can run only once
  // per private registry.
  EXPECT_TRUE(CryptAcquireContextW(&provider, L"Organisation test key", MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                                   CRYPT_MACHINE_KEYSET | CRYPT_NEWKEYSET));
  HCRYPTKEY key = 0;
  // The upper 16 bits of the flags hold the key length, hence 2048 shifted by 16.
  EXPECT_TRUE(CryptGenKey(provider, AT_SIGNATURE, 2048u << 16, &key));
  // Releases the handle only; the key itself stays in the container, where signing finds it later.
  CryptDestroyKey(key);
  BYTE name[256];
  DWORD size = sizeof name;
  EXPECT_TRUE(CertStrToNameW(X509_ASN_ENCODING, L"CN=Example Corp erasure station, O=Example Corp", CERT_X500_NAME_STR,
                             nullptr, name, &size, nullptr));
  // CertStrToNameW has replaced the buffer's capacity in size with the length of the encoded name.
  CERT_NAME_BLOB subject{size, name};
  CRYPT_KEY_PROV_INFO keyInfo{const_cast<wchar_t*>(L"Organisation test key"),
                              const_cast<wchar_t*>(MS_ENH_RSA_AES_PROV_W),
                              PROV_RSA_AES,
                              CRYPT_MACHINE_KEYSET,
                              0,
                              nullptr,
                              AT_SIGNATURE};
  // Named explicitly because CertCreateSelfSignCertificate falls back to SHA-1 with RSA when no
  // algorithm is given.
  CRYPT_ALGORITHM_IDENTIFIER algorithm{const_cast<char*>(szOID_RSA_SHA256RSA), {0, nullptr}};
  PCCERT_CONTEXT certificate =
      CertCreateSelfSignCertificate(provider, &subject, 0, &keyInfo, &algorithm, nullptr, nullptr, nullptr);
  EXPECT_TRUE(certificate);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"My");
  // Where its key is, as importing it with its key records.
  EXPECT_TRUE(CertSetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, 0, &keyInfo));
  EXPECT_TRUE(CertAddCertificateContextToStore(store, certificate, CERT_STORE_ADD_NEW, nullptr));
  BYTE hash[20];
  DWORD hashSize = sizeof hash;
  CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &hashSize);
  char pem[4096];
  DWORD pemSize = sizeof pem;
  EXPECT_TRUE(CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                                   pem, &pemSize));
  // On success pemSize no longer counts the terminating null, so exactly the PEM text is written.
  report_test::WriteBytes(folder + L"Example Corp station certificate.cer", std::string(pem, pemSize));
  // The store holds its own reference to what was added, so the certificate stays in it after this
  // context is freed.
  CertFreeCertificateContext(certificate);
  CertCloseStore(store, 0);
  CryptReleaseContext(provider, 0);
  std::wstring thumbprint;
  // Room for two hex digits, a blank and the terminator: 0x0A becomes "0a ". All 20 bytes give 60
  // characters, with a blank at the end.
  wchar_t digits[4];
  for (BYTE b : hash) {
    swprintf(digits, 4, L"%02x ", b);  // as the certificate dialog shows it: lower case, blanks between
    thumbprint += digits;
  }
  return thumbprint;
}

TEST_F(SigningTest, TheAdministratorsCertificateSignsInsteadOfTheStation) {
  const std::wstring thumbprint = AddOrganisationCertificate(folder_);
  SetMachineString(kSettingsKey, L"SigningCertificate", thumbprint);
  const std::wstring saved = SaveTextReport();
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(Exists(saved + L".p7s"));
  // The setting is in lower case with blanks, while the report must name the signer in upper case
  // without them: "0a 1b " is expected as 0A1B.
  std::string upper;
  for (wchar_t c : thumbprint) {
    if (c != L' ') upper += static_cast<char>(toupper(c));
  }
  EXPECT_NE(std::string::npos, ReadBytes(saved).find("<signature state=\"signed\" signer=\"" + upper + "\""));
  EXPECT_FALSE(Exists(folder_ + reports::ThisStation().CertificateFileName())) << "no station certificate made";
}

// A pair is written whole or not at all: a signature that cannot be put in place leaves no report
// (and no temporary file) behind, and an unsigned report removes a signature of an earlier report.
TEST_F(SigningTest, AReportAndItsSignatureAreWrittenAsAPair) {
  const std::wstring path = folder_ + L"pair.xml";
  std::wstring written;
  // A directory occupies the signature's name, so the signature file cannot be put there and the
  // write must fail halfway.
  ASSERT_TRUE(CreateDirectoryW((path + L".p7s").c_str(), nullptr));
  EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), reports::WriteNewReportPair(path, "report", "signature", written));
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(report_test::FilesIn(folder_, L".tmp").empty());
  ASSERT_TRUE(RemoveDirectoryW((path + L".p7s").c_str()));

  // A leftover signature beside a new unsigned report would belong to other content, so writing
  // the report has to remove it.
  report_test::WriteBytes(path + L".p7s", "a signature of a report deleted since");
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), reports::WriteNewReportPair(path, "report", "", written));
  EXPECT_EQ(path, written);
  EXPECT_FALSE(Exists(path + L".p7s"));
  // The name pair.xml is now taken, so the report moves on to pair(1).xml. The signature must
  // follow the name reported in written, not the one asked for.
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), reports::WriteNewReportPair(path, "second", "signature", written));
  EXPECT_EQ(folder_ + L"pair(1).xml", written);
  EXPECT_EQ("second", ReadBytes(written));
  EXPECT_EQ("signature", ReadBytes(written + L".p7s"));
  // The contents are plain words, not XML, so the host's check must be told to expect that.
  report_test::MarkDamagedOnPurpose(folder_, L"pair.xml");
  report_test::MarkDamagedOnPurpose(folder_, L"pair(1).xml");
  ASSERT_TRUE(DeleteFileW((written + L".p7s").c_str())) << "not a signature the host could check";
}

// One way to end up without a signature. arrange runs once the case's own registry is in place,
// and reason is compared only as the start of the reported reason, which leaves the error code
// after 0x open.
struct UnsignedCase {
  const char* what;
  void (*arrange)();
  const char* reason;
};

void SwitchSigningOff() { SetMachineDword(kSettingsKey, L"SignReports", 0); }
// The provider's library is not there: the system refuses every container of it.
void RefuseTheContainer() { SetMachineString(kProviderKey, L"Image Path", L"missing-provider.dll"); }
// Twenty bytes, the length of a SHA-1 thumbprint, but no certificate in the case's store has it.
// The report repeats the setting with its blanks.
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
    // Gives each case an empty registry of its own, so settings of the previous case cannot decide
    // this one. LogPath has to be set again for the same reason.
    testing_support::ScopedRegistry registry;
    SetMachineString(kSettingsKey, L"LogPath", folder_);
    c.arrange();
    reports::ResetUnsignedNoticeForTesting();
    // prompts_ collects messages over all cases, so only the increase counts.
    const std::size_t messagesBefore = prompts_.messages().size();
    const std::wstring first = SaveTextReport();
    const std::wstring second = SaveTextReport();
    for (const std::wstring& saved : {first, second}) {
      ASSERT_FALSE(saved.empty());
      EXPECT_FALSE(Exists(saved + L".p7s"));
      const std::string xml = ReadBytes(saved);
      EXPECT_NE(std::string::npos, xml.find(std::string("<signature state=\"unsigned\" reason=\"") + c.reason)) << xml;
    }
    // The message may arrive after Save has returned; counting without waiting could miss it.
    reports::WaitForUnsignedNoticeForTesting();
    const auto messages = prompts_.messages();
    ASSERT_EQ(messagesBefore + 1, messages.size()) << "told once";
    // Position 0: the message starts with the translated text, and more may follow it.
    EXPECT_EQ(0u, messages.back().text.find(languages_->GetText(L"report_unsigned")));
    EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING | MB_SETFOREGROUND), messages.back().flags);
  }
}

TEST_F(SigningTest, TheNewTextsAreInBothLanguages) {
  for (const wchar_t* key : {L"report_unsigned", L"summary_title", L"summary_columns", L"summary_result_erased"}) {
    EXPECT_FALSE(languages_->GetString(0, key).empty()) << report_test::Narrow(key);
    // Equal texts under both language indices would mean that one was left untranslated.
    EXPECT_NE(languages_->GetString(0, key), languages_->GetString(1, key)) << report_test::Narrow(key);
  }
}

}  // namespace
