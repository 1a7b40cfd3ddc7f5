// A one-page PDF 1.4 document with the standard fonts (Helvetica, Helvetica-Bold, Courier), laid out
// as a title followed by headed groups of label/value lines. Enough for a certificate that any PDF
// reader opens, with text that can be searched and copied.
#pragma once

#include <string>
#include <vector>

namespace report {

struct PdfLine {
  std::wstring label;
  std::wstring value;
  bool monospaced = false;  // the value on a line of its own in Courier (digests)
};

struct PdfGroup {
  std::wstring heading;
  std::vector<PdfLine> lines;
};

struct PdfPage {
  std::wstring title;
  std::wstring subtitle;
  std::vector<PdfGroup> groups;
};

std::string WriteOnePagePdf(const PdfPage& page);

}  // namespace report
