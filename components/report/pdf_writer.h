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

// How the title line looks: a certificate's in green with a check mark, a warning's in red.
enum class PdfTitleStyle { Plain, Certificate, Warning };

struct PdfPage {
  std::wstring title;
  std::wstring subtitle;
  std::vector<PdfGroup> groups;
  PdfTitleStyle titleStyle = PdfTitleStyle::Plain;
  std::wstring warning;  // a line in red below the title (the reason of a warning), none when empty
};

std::string WriteOnePagePdf(const PdfPage& page);

}  // namespace report
