/*
 * Renders the certificate page to PDF bytes and, given signing data, signs them; an empty result
 * from SignPdf leads to a second, unsigned rendering.
 */
#include "components/report/certificate_pdf.h"

#include "components/report/pdf_writer.h"
#include "components/report/report_signing.h"
#include "components/report/trace.h"

namespace report {

std::string CertificatePdf(CertificateSource certificate, const PdfSignatureInfo* signing) {
  std::string pdf = WriteOnePagePdf(CertificatePage(certificate));
  if (!signing) return pdf;
  DWORD error = ERROR_SUCCESS;
  std::string signedPdf = SignPdf(pdf, *signing, error);
  if (!signedPdf.empty()) return signedPdf;
  Trace(L"Certificate not signed: ", SigningErrorText(error));
  // An empty signer makes SigningGroup print unsignedReason; a thumbprint left set would still be
  // listed by IntegrityGroup.
  certificate.signer.clear();
  certificate.signerThumbprint.clear();
  certificate.unsignedReason = L"the certificate could not be signed: " + SigningErrorText(error);
  return WriteOnePagePdf(CertificatePage(certificate));
}

}  // namespace report
