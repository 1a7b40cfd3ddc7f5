#include "components/report/pdf_writer.h"

#include "components/report/text_encoding.h"
#include "components/report/text_format.h"

namespace report {
namespace {

// A4 in points, with the margins and line steps of the layout.
constexpr int kPageWidth = 595;
constexpr int kPageHeight = 842;
constexpr int kLeft = 56;
constexpr int kValueColumn = 200;
constexpr int kBottom = 60;
constexpr size_t kValueCharsPerLine = 62;  // Helvetica 10 pt between the value column and the margin
constexpr size_t kLabelChars = 26;
constexpr size_t kWarningCharsPerLine =
    78;  // Helvetica-Bold 11 pt across the page         // Helvetica-Bold 10 pt before the value column

std::string PdfString(std::wstring_view text) {
  std::string out = "(";
  for (char c : ToPdfFontEncoding(text)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      out += '\\' + Octal(u, 3);
    } else {
      out += c;
    }
  }
  return out + ")";
}

// Text strings outside the page (document information) as UTF-16BE with a byte-order mark.
std::string PdfUnicodeString(std::wstring_view text) {
  std::string out = "<FEFF";
  for (wchar_t c : KeepXmlCharacters(text)) out += Hex(static_cast<unsigned>(c), 4, true);
  return out + ">";
}

class ContentStream {
 public:
  bool Full() const { return y_ < kBottom; }
  void Skip(int points) { y_ -= points; }
  void Text(const char* font, int size, int x, std::wstring_view text) {
    out_ += std::string("BT /") + font + " " + Decimal(size) + " Tf " + Decimal(x) + " " + Decimal(y_) + " Td " +
            PdfString(text) + " Tj ET\n";
  }
  // Text in a colour ("r g b" from 0 to 1), the colour put back to black after it.
  void ColouredText(const char* rgb, const char* font, int size, int x, std::wstring_view text) {
    out_ += std::string(rgb) + " rg\n";
    Text(font, size, x, text);
    out_ += "0 0 0 rg\n";
  }
  // A check mark of thick green strokes, its foot at (x, y_ - 2).
  void CheckMark(int x) {
    const int y = y_;
    out_ += "q 0 0.6 0 RG 3 w 1 J 1 j " + Decimal(x) + " " + Decimal(y + 6) + " m " + Decimal(x + 6) + " " +
            Decimal(y - 1) + " l " + Decimal(x + 18) + " " + Decimal(y + 16) + " l S Q\n";
  }
  // A line at the foot of the page, below the last line of entries.
  void Note(int x, std::wstring_view text) {
    y_ = kBottom - 24;
    Text("F1", 9, x, text);
  }
  void Rule() {
    out_ += Decimal(kLeft) + " " + Decimal(y_) + " m " + Decimal(kPageWidth - kLeft) + " " + Decimal(y_) + " l S\n";
  }
  const std::string& bytes() const { return out_; }

 private:
  int y_ = kPageHeight - 72;
  std::string out_ = "0.5 w\n";
};

// A label that fits before the value column, shortened with an ellipsis when it does not.
std::wstring FittedLabel(const std::wstring& label) {
  return label.size() <= kLabelChars ? label : label.substr(0, kLabelChars - 1) + L"\u2026";
}

// Breaks a text into lines of at most `width` characters, at spaces where there are any.
std::vector<std::wstring> WrapText(std::wstring_view value, size_t width) {
  std::vector<std::wstring> lines;
  while (value.size() > width) {
    size_t cut = value.rfind(L' ', width);
    if (cut == std::wstring_view::npos || cut == 0) cut = width;
    lines.emplace_back(value.substr(0, cut));
    value.remove_prefix(cut);
    while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
  }
  lines.emplace_back(value);
  return lines;
}

// A value in the value column.
std::vector<std::wstring> WrapValue(std::wstring_view value) { return WrapText(value, kValueCharsPerLine); }

std::string PageContent(const PdfPage& page) {
  ContentStream content;
  switch (page.titleStyle) {
    case PdfTitleStyle::Certificate:
      content.CheckMark(kLeft);
      content.ColouredText("0 0.45 0", "F2", 18, kLeft + 26, page.title);
      break;
    case PdfTitleStyle::Warning:
      content.ColouredText("0.8 0 0", "F2", 18, kLeft, page.title);
      break;
    case PdfTitleStyle::Plain:
      content.Text("F2", 18, kLeft, page.title);
      break;
  }
  for (const std::wstring& piece :
       page.warning.empty() ? std::vector<std::wstring>() : WrapText(page.warning, kWarningCharsPerLine)) {
    content.Skip(16);
    content.ColouredText("0.8 0 0", "F2", 11, kLeft, piece);
  }
  content.Skip(20);
  content.Text("F1", 10, kLeft, page.subtitle);
  content.Skip(10);
  content.Rule();
  bool cut = false;
  // Moves down one step; false (and the page marked as cut) when the page has no room left.
  auto step = [&](int points) {
    content.Skip(points);
    cut = cut || content.Full();
    return !cut;
  };
  for (const PdfGroup& group : page.groups) {
    if (group.lines.empty()) continue;
    if (!step(22)) break;
    content.Text("F2", 12, kLeft, group.heading);
    content.Skip(4);
    for (const PdfLine& line : group.lines) {
      if (!step(14)) break;
      content.Text("F2", 10, kLeft, line.monospaced ? line.label : FittedLabel(line.label));
      if (line.monospaced) {
        if (!step(13)) break;
        content.Text("F3", 9, kLeft, line.value);
        continue;
      }
      bool first = true;
      for (const std::wstring& piece : WrapValue(line.value)) {
        if (!first && !step(12)) break;
        content.Text("F1", 10, kValueColumn, piece);
        first = false;
      }
    }
    if (cut) break;
  }
  // A certificate must not look complete when it is not.
  if (cut) content.Note(kLeft, L"Further entries are in the XML report.");
  return content.bytes();
}

}  // namespace

std::string WriteOnePagePdf(const PdfPage& page) {
  std::string content = PageContent(page);
  const std::string mediaBox = "[0 0 " + Decimal(kPageWidth) + " " + Decimal(kPageHeight) + "]";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + mediaBox +
          " /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
      "<< /Title " + PdfUnicodeString(page.title) + " /Subject " + PdfUnicodeString(page.subtitle) +
          " /Producer (Quorvel XML Reports) >>",
  };
  // The binary comment line tells transfer programs that the file is not plain text.
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::string xref = "xref\n0 9\n0000000000 65535 f \n";
  int number = 1;
  for (const std::string& body : objects) {
    xref += Decimal(static_cast<int64_t>(pdf.size()), 10) + " 00000 n \n";
    pdf += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
  }
  size_t xrefOffset = pdf.size();
  pdf +=
      xref + "trailer\n<< /Size 9 /Root 1 0 R /Info 8 0 R >>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  return pdf;
}

}  // namespace report
