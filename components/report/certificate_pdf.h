// The certificate page as the component delivers it beside a report. With a signer the page names it
// and is signed inside; when that signature cannot be made the page is written again as not signed,
// with the reason, so that it never names a signature it does not carry.
#pragma once

#include <string>

#include "components/report/certificate.h"
#include "components/report/pdf_signature.h"

namespace report {

// `certificate` names its signer (or why it is not signed); `signing` is null for an unsigned page.
std::string CertificatePdf(CertificateSource certificate, const PdfSignatureInfo* signing);

}  // namespace report
