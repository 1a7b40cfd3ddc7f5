// The signing step after a certificate is laid out: an incremental update whose byte ranges cover
// the whole file but the signature, which sits in the room reserved for it.
#include <gtest/gtest.h>

#include <string>

#include "components/report/certificate_pdf.h"
#include "components/report/report_document.h"
#include "components/report/report_signing.h"
#include "components/report/pdf_signature.h"
#include "components/report/pdf_writer.h"

namespace {

// Checks the signing step from the outside: SignWith runs SignPdf with a signing function that
// returns fixed bytes, so no key or certificate store is involved. That function keeps a copy of
// the content it is handed, and the tests compare the copy with the finished file. The other tests
// feed in documents and signatures that must be refused, then a signing function that fails, to
// see what CertificatePdf writes instead.
struct Signed {
  std::string pdf;
  std::string signedBytes;  // what the signing function was given
};

Signed SignWith(const std::string& pdf, const std::string& der) {
  Signed result;
  DWORD error = ERROR_SUCCESS;
  result.pdf = report::SignPdf(pdf,
                               {L"Perimo station PC", L"Erasure certificate",
                                [&](std::string_view content, DWORD&) {
                                  result.signedBytes = std::string(content);
                                  return der;
                                }},
                               error);
  // A refusal may leave any error code here, since an empty result compares the code with itself;
  // a finished PDF must come with ERROR_SUCCESS.
  EXPECT_EQ(result.pdf.empty() ? error : ERROR_SUCCESS, error);
  return result;
}

TEST(PdfSignature, TheByteRangesCoverAllButTheSignatureItself) {
  const std::string original = report::WriteOnePagePdf({L"Erasure certificate", L"Perimo", {}});
  const Signed result = SignWith(original, std::string("\x30\x03\x02\x01\x2A", 5));
  ASSERT_FALSE(result.pdf.empty());
  EXPECT_EQ(0u, result.pdf.find(original)) << "the document itself is left as it was";
  long long a = -1, b = 0, c = 0, d = 0;
  const size_t range = result.pdf.find("/ByteRange [");
  // These must stop the test, because b and c index into the file below.
  ASSERT_NE(std::string::npos, range);
  ASSERT_EQ(4, sscanf(result.pdf.c_str() + range, "/ByteRange [%lld %lld %lld %lld]", &a, &b, &c, &d));
  EXPECT_EQ(0, a);
  EXPECT_EQ(static_cast<long long>(result.pdf.size()), c + d) << "to the end of the file";
  // With a = 0 the first range ends at b, the offset of the opening bracket, and the second starts
  // at c, just past the closing one, so both brackets stay outside the signed bytes.
  EXPECT_EQ('<', result.pdf[b]);
  EXPECT_EQ('>', result.pdf[c - 1]);
  EXPECT_EQ(result.pdf.substr(0, b) + result.pdf.substr(c), result.signedBytes);
  // The five signature bytes become ten hex digits, and the 0 after them is the first of the
  // padding that fills the reserved room.
  EXPECT_EQ(static_cast<size_t>(b), result.pdf.find("<300302012A000", b));
  // The search starts behind the original, so each entry has to stand in the appended update.
  for (const char* part : {"/Type /Sig", "/SubFilter /adbe.pkcs7.detached", "/FT /Sig", "/SigFlags 3", "/Prev "}) {
    EXPECT_NE(std::string::npos, result.pdf.find(part, original.size())) << part;
  }
  EXPECT_EQ(result.pdf.size() - 6, result.pdf.rfind("%%EOF\n"));
}

TEST(PdfSignature, RefusesWhatItCannotSign) {
  const std::string original = report::WriteOnePagePdf({L"Erasure certificate", L"Perimo", {}});
  DWORD error = ERROR_SUCCESS;
  // The signing function would succeed here, so the refusal can only come from the document.
  EXPECT_TRUE(report::SignPdf("not a PDF", {L"", L"", [](std::string_view, DWORD&) { return std::string("x"); }}, error)
                  .empty());
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), error);
  // 20000 bytes would need 40000 hex digits.
  EXPECT_TRUE(SignWith(original, std::string(20000, 'x')).pdf.empty()) << "larger than the room reserved";
  const std::string once = SignWith(original, "\x30\x00").pdf;
  EXPECT_TRUE(SignWith(once, "\x30\x00").pdf.empty()) << "a document that already has a signature field";
}

// A certificate whose signature cannot be made says so: it is the page of an unsigned report, with the
// reason, and names no signer and no thumbprint.
TEST(PdfSignature, ACertificateThatCannotBeSignedIsWrittenAsNotSigned) {
  report::ReportDocument document;
  document.SetProduct(L"Perimo", L"3.1.0.27");
  report::CertificateSource source{&document, L"r.xml", L"abc123", L"Perimo station PC", L"0A1B"};
  const report::PdfSignatureInfo failing{L"Perimo station PC", L"Erasure certificate",
                                         [](std::string_view, DWORD& error) {
                                           error = NTE_BAD_KEY;
                                           // An empty string is how a signing function reports
                                           // failure, with the reason in error.
                                           return std::string();
                                         }};
  const std::string pdf = report::CertificatePdf(source, &failing);
  report::CertificateSource unsignedSource{&document, L"r.xml", L"abc123"};
  unsignedSource.unsignedReason = L"the certificate could not be signed: " + report::SigningErrorText(NTE_BAD_KEY);
  EXPECT_EQ(report::WriteOnePagePdf(report::CertificatePage(unsignedSource)), pdf);
  // Without this the equality above would prove little, as both sources might give the same page.
  EXPECT_NE(report::WriteOnePagePdf(report::CertificatePage(source)), pdf) << "the signer's page is another";

  const report::PdfSignatureInfo signing{L"Perimo station PC", L"Erasure certificate",
                                         [](std::string_view, DWORD&) { return std::string("\x30\x00"); }};
  const std::string signedPdf = report::CertificatePdf(source, &signing);
  EXPECT_EQ(0u, signedPdf.find(report::WriteOnePagePdf(report::CertificatePage(source))));
  EXPECT_NE(std::string::npos, signedPdf.find("/ByteRange"));
}

}  // namespace
