// Writes a report document as UTF-8 XML in the layout that report.xsd describes (see README.md).
#pragma once

#include <string>

#include "components/report/report_document.h"

namespace report {

struct XmlHeader {
  std::wstring generatorVersion;  // this component's version
  std::wstring savedAt;           // xs:dateTime of the save, UTC
  std::wstring signature;         // "signed" (a detached signature beside the file), "unsigned" or empty
  std::wstring signer;            // signed: the SHA-1 thumbprint of the signer's certificate
  std::wstring unsignedReason;    // unsigned: why
};

std::string WriteReportXml(const ReportDocument& document, const XmlHeader& header);

// Text with the five markup characters escaped, line breaks and tabs kept as character references
// (so that they survive attribute normalisation), and characters XML forbids dropped.
std::wstring EscapeXmlText(std::wstring_view text);

}  // namespace report
