// The erasure certificate: the one-page PDF twin of a saved report, with what an auditor looks for
// first and the SHA-256 of the XML file, so that the pair can be checked against each other.
#pragma once

#include <string>

#include "components/report/pdf_writer.h"
#include "components/report/report_document.h"

namespace report {

struct CertificateSource {
  const ReportDocument* document = nullptr;
  std::wstring xmlFileName;       // the saved report's file name, without folder
  std::wstring xmlSha256;         // digest of the saved report's bytes
  std::wstring signerThumbprint;  // SHA-1 of the certificate that signed the report; empty: unsigned
};

PdfPage CertificatePage(const CertificateSource& source);

// Standard name of an erasure method number; a number the engine does not offer gets a text that
// says so, so that a report is still written.
std::wstring StandardNameOf(int algorithm);

}  // namespace report
