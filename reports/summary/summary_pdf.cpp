/*
 * Lays out a title, a table of erasure rows and a footer on landscape pages and returns the whole
 * PDF as one byte string. WriteSummaryPdf works out the page count and asks PageContent for each
 * page's drawing operators, which Content collects. On the way there each text goes through
 * Encoded, and the headings and most cell values through CellLines, which measures the encoded
 * bytes. Objects refer to each other by numbers fixed in advance, so the order in which they are
 * pushed must match those numbers. The byte offsets for the cross-reference table are taken last,
 * while the objects are joined.
 */
#include "reports/summary/summary_pdf.h"

#include <windows.h>

#include <cstdio>

#include "reports/signing/pdf_signature.h"
#include "settings/capacity_text.h"

namespace reports {
namespace {

// A4 landscape in points, the margins, the table's columns and its steps.
constexpr int kPageWidth = 842;
constexpr int kPageHeight = 595;
constexpr int kLeft = 36;
constexpr int kRight = kPageWidth - 36;
constexpr int kTableTop = kPageHeight - 100;
constexpr int kTableBottom = 60;
constexpr int kRowHeight = 22;  // two lines of 8 pt
constexpr int kTextSize = 8;
constexpr int kDigestSize = 6;
// Left edge of each column; the digest shows in two lines of 32 digits.
constexpr int kColumns[] = {kLeft, 78, 174, 286, 336, 432, 526, 680};
// (495 - 16 - 60) / 22 gives 19 rows. The rule under the headings lies at 487, so the nineteenth
// row ends at 487 - 19 * 22 = 69, clear of the footer at 40 and the page number at 28.
constexpr int kRowsPerPage = (kTableTop - 16 - kTableBottom) / kRowHeight;

std::string Decimal(long long value) { return std::to_string(value); }

// Windows-1252, as the fonts' encoding; what it cannot hold shows as "?".
std::string Encoded(std::wstring_view text) {
  // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  // The first call only measures. If it fails with 0, the string stays empty and the second call
  // writes nothing.
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), out.data(), size, "?", nullptr);
  return out;
}

std::string PdfString(std::string_view encoded) {
  std::string out = "(";
  char octal[8];
  for (char c : encoded) {
    // Without the unsigned cast a byte such as 0x85 would be negative and print as a long octal
    // number instead of \205.
    const auto u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      // Three digits each time, so a digit that follows in the text is not read as part of the
      // escape.
      snprintf(octal, sizeof octal, "\\%03o", u);
      out += octal;
    } else {
      out += c;
    }
  }
  return out + ")";
}

// The width of Helvetica's characters in thousandths of the size, near enough to fit cells: narrow
// letters, capitals and digits, wide letters.
int CharacterWidth(unsigned char c) {
  if (c == ' ' || c == 'i' || c == 'l' || c == 'j' || c == 't' || c == 'f' || c == 'I' || c == '.' || c == ',' ||
      c == ':' || c == ';' || c == '(' || c == ')' || c == '-' || c == '/' || c == '\'' || c == '!' || c == '|') {
    return 300;
  }
  if (c == 'm' || c == 'w' || c == 'M' || c == 'W') return 850;
  if ((c >= 'A' && c <= 'Z') || c == '&' || c == '%' || c >= 0xC0) return 680;
  return 560;
}

// Breaks `text` into at most two lines that fit `width` points; a longer text ends in an ellipsis.
std::vector<std::string> CellLines(const std::string& text, int width, int size) {
  std::vector<std::string> lines;
  std::string line;
  int used = 0;
  // Room is in the units of CharacterWidth: 38 points at size 8 give 4750, which holds eight
  // digits of 560 (4480) but not a ninth (5040).
  const int room = width * 1000 / size;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int w = CharacterWidth(static_cast<unsigned char>(text[i]));
    if (used + w > room) {
      if (lines.size() == 1) {
        // The ellipsis is 1000 wide. With room for 4750, a second line of eight digits (4480)
        // loses two, as 3360 + 1000 is the first sum that fits.
        while (!line.empty() && used + 1000 > room) {
          used -= CharacterWidth(static_cast<unsigned char>(line.back()));
          line.pop_back();
        }
        lines.push_back(line + "\x85");
        return lines;
      }
      // Break at the last blank of the line when there is one.
      const std::size_t blank = line.rfind(' ');
      std::string rest;
      // A blank at position 0 does not count, as breaking there would leave an empty first line.
      // Without a usable blank the word is split before the character that did not fit.
      if (blank != std::string::npos && blank > 0) {
        rest = line.substr(blank + 1);
        line.resize(blank);
      }
      lines.push_back(line);
      line = rest;
      used = 0;
      for (char c : line) used += CharacterWidth(static_cast<unsigned char>(c));
    }
    line += text[i];
    used += w;
  }
  // Runs for empty text too, so the result has at least one line and callers may take element 0.
  lines.push_back(line);
  return lines;
}

// Collects a page's operators in drawing order, where later marks cover earlier ones. Coordinates
// are points from the lower left corner, so y falls from row to row.
class Content {
 public:
  void Text(const char* font, int size, int x, int y, const std::string& encoded) {
    out_ += std::string("BT /") + font + " " + Decimal(size) + " Tf " + Decimal(x) + " " + Decimal(y) + " Td " +
            PdfString(encoded) + " Tj ET\n";
  }
  // The fill colour stays in force for all text that follows, so a caller that changes it must set
  // it back.
  void Colour(const char* rgb) { out_ += std::string(rgb) + " rg\n"; }
  void Line(int x1, int y1, int x2, int y2) {
    out_ += Decimal(x1) + " " + Decimal(y1) + " m " + Decimal(x2) + " " + Decimal(y2) + " l S\n";
  }
  void Band(int x, int y, int w, int h) {
    // Ends with black fill, otherwise the headings drawn over the band would come out in its grey.
    out_ += "0.92 g " + Decimal(x) + " " + Decimal(y) + " " + Decimal(w) + " " + Decimal(h) + " re f 0 g\n";
  }
  const std::string& bytes() const { return out_; }

 private:
  std::string out_ = "0.5 w\n";
};

int ColumnWidth(std::size_t column) {
  const std::size_t count = sizeof kColumns / sizeof kColumns[0];
  // The last column has no right neighbour and ends at kRight. The 4 points keep a gap between
  // cells: the first column gets 78 - 36 - 4 = 38.
  return (column + 1 < count ? kColumns[column + 1] : kRight) - kColumns[column] - 4;
}

std::string PageContent(const SummaryTexts& texts, const std::vector<SummaryRow>& rows, std::size_t first, int page,
                        int pages) {
  Content content;
  content.Text("F2", 16, kLeft, kPageHeight - 50, Encoded(texts.title));
  content.Text("F1", 10, kLeft, kPageHeight - 68, Encoded(texts.subtitle));
  int y = kTableTop;
  content.Band(kLeft - 2, y - 6, kRight - kLeft + 4, 16);
  // Bounded by 8 as well, the number of entries in kColumns. A heading too long for its cell shows
  // its first line only.
  for (std::size_t c = 0; c < texts.columns.size() && c < 8; ++c) {
    content.Text("F2", kTextSize, kColumns[c], y, CellLines(Encoded(texts.columns[c]), ColumnWidth(c), kTextSize)[0]);
  }
  y -= 8;
  content.Line(kLeft, y, kRight, y);
  for (std::size_t i = first; i < rows.size() && i < first + kRowsPerPage; ++i) {
    const SummaryRow& row = rows[i];
    // The text lines sit at top and top - 9, thus 10 and 19 points below the upper rule and still
    // above the next one at 22.
    const int top = y - 10;
    // The result's enum value is the index into texts.results, so both must keep the same order.
    const std::wstring values[] = {row.time,      row.serial,
                                   row.model,     settings::FormatCapacityText(row.capacityBytes),
                                   row.method,    texts.results[static_cast<int>(row.result)],
                                   row.reportFile};
    for (std::size_t c = 0; c < 7; ++c) {
      const bool notErased = c == 5 && row.result != SummaryResult::Erased;
      if (notErased) content.Colour("0.75 0 0");
      const std::vector<std::string> lines = CellLines(Encoded(values[c]), ColumnWidth(c), kTextSize);
      for (std::size_t l = 0; l < lines.size(); ++l) {
        content.Text(notErased ? "F2" : "F1", kTextSize, kColumns[c], top - static_cast<int>(l) * 9, lines[l]);
      }
      if (notErased) content.Colour("0 0 0");
    }
    const std::string digest = Encoded(row.sha256);
    // Digits in Courier are 0.6 of the size wide, so 32 of them at 6 points take 115.2 of the
    // column's 122 points.
    content.Text("F3", kDigestSize, kColumns[7], top, digest.substr(0, 32));
    if (digest.size() > 32) content.Text("F3", kDigestSize, kColumns[7], top - 8, digest.substr(32));
    y -= kRowHeight;
    content.Line(kLeft, y, kRight, y);
  }
  content.Text("F1", 8, kLeft, 40, Encoded(texts.footer));
  const std::wstring number =
      FillPlaceholders(texts.pageFormat, {{L"{page}", std::to_wstring(page)}, {L"{pages}", std::to_wstring(pages)}});
  content.Text("F1", 8, kRight - 60, 28, Encoded(number));
  return content.bytes();
}

}  // namespace

std::wstring FillPlaceholders(std::wstring pattern, const std::vector<std::pair<std::wstring, std::wstring>>& values) {
  for (const auto& [name, value] : values) {
    // The search goes on behind the inserted value, so a value that contains its own name is not
    // replaced again without end. Names must not be empty, as an empty one is found everywhere.
    // Pairs are applied in turn, so a later name is also replaced inside an earlier value.
    for (std::size_t at = pattern.find(name); at != std::wstring::npos; at = pattern.find(name, at + value.size())) {
      pattern.replace(at, name.size(), value);
    }
  }
  return pattern;
}

std::string WriteSummaryPdf(const SummaryTexts& texts, const std::vector<SummaryRow>& rows) {
  // Rounds up: 19 rows fill one page, 20 need two. With no rows there is still one page with
  // headings and footer.
  const int pages = rows.empty() ? 1 : static_cast<int>((rows.size() + kRowsPerPage - 1) / kRowsPerPage);
  // 1 catalog, 2 page tree, 3-5 fonts, 6 information, then each page and its content.
  std::vector<std::string> objects;
  std::string kids;
  // Page p is object 7 + 2p and its content 8 + 2p, so two pages are 7 and 9 with contents 8 and
  // 10. Another object pushed before the pages would shift these numbers.
  for (int p = 0; p < pages; ++p) kids += Decimal(7 + 2 * p) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + Decimal(pages) + " >>");
  for (const char* font : {"Helvetica", "Helvetica-Bold", "Courier"}) {
    objects.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + font +
                      " /Encoding /WinAnsiEncoding >>");
  }
  objects.push_back("<< /Title " + PdfTextString(texts.title) + " /Subject " + PdfTextString(texts.subtitle) +
                    " /Producer (Perimo) >>");
  for (int p = 0; p < pages; ++p) {
    const std::string content = PageContent(texts, rows, static_cast<std::size_t>(p) * kRowsPerPage, p + 1, pages);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Decimal(kPageWidth) + " " +
                      Decimal(kPageHeight) + "] /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> /Contents " +
                      Decimal(8 + 2 * p) + " 0 R >>");
    // The length covers exactly the bytes between the line break after "stream" and "endstream";
    // the content brings its own final line feed.
    objects.push_back("<< /Length " + Decimal(static_cast<long long>(content.size())) + " >>\nstream\n" + content +
                      "endstream");
  }
  // The four bytes above 127 in the comment tell transfer programs that the file is binary.
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::string xref = "xref\n0 " + Decimal(static_cast<long long>(objects.size() + 1)) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // A cross-reference entry must be exactly 20 bytes, the blank before the line feed included.
    // The offset is read before the object is appended, so it points at the object's number.
    snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(pdf.size()));
    xref += entry;
    pdf += Decimal(static_cast<long long>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xrefOffset = pdf.size();
  pdf += xref + "trailer\n<< /Size " + Decimal(static_cast<long long>(objects.size() + 1)) +
         " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + Decimal(static_cast<long long>(xrefOffset)) + "\n%%EOF\n";
  return pdf;
}

}  // namespace reports
