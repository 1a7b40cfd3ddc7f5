/*
 * Signs a finished PDF by appending to it, so the bytes already there keep their place. SignPdf
 * follows the last trailer to the catalog, the page tree and the first page, then appends new
 * definitions of the catalog and that page, a signature dictionary and its field. A run of zeros
 * first stands where the signature goes. Once the byte ranges are filled in, the caller's sign
 * function gets the content and its DER result overwrites the zeros as hexadecimal digits. Both
 * replacements keep the length of what they replace, so offsets worked out earlier stay true.
 */
#include "reports/signing/pdf_signature.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace reports {
namespace {

// Room for the DER signature: the signer's certificate and a 4096-bit signature fit many times over.
constexpr size_t kSignatureBytes = 8192;
// Ten places for each number, as many as an offset has in a cross-reference entry. SignPdf finds
// this text again and overwrites it in place.
constexpr char kByteRangePlaceholder[] = "/ByteRange [0 0000000000 0000000000 0000000000]";

// The number after `key` in `text` ("/Size 9" gives 9).
std::optional<long long> NumberAfter(std::string_view text, std::string_view key) {
  // The first occurrence counts, and only blanks and line ends may stand before the digits: "/Root
  // 1 0 R" gives object number 1, the generation being ignored.
  size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size();
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r')) ++at;
  size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == at) return std::nullopt;
  return std::stoll(std::string(text.substr(at, end - at)));
}

// The dictionary of object `number` ("<< ... >>"), the last definition in the file.
std::optional<std::string> ObjectBody(const std::string& pdf, long long number) {
  const std::string head = std::to_string(number) + " 0 obj\n";
  size_t at = std::string::npos;
  for (size_t from = 0;;) {
    const size_t found = pdf.find(head, from);
    if (found == std::string::npos) break;
    // A match counts only at the start of a line, since "1 0 obj" is also the tail of "11 0 obj".
    // The search runs on to the last match because an incremental update redefines an object
    // further down.
    if (found == 0 || pdf[found - 1] == '\n' || pdf[found - 1] == '\r') at = found;
    from = found + 1;
  }
  if (at == std::string::npos) return std::nullopt;
  const size_t start = at + head.size();
  const size_t end = pdf.find("\nendobj", start);
  if (end == std::string::npos) return std::nullopt;
  std::string body = pdf.substr(start, end - start);
  while (!body.empty() && (body.back() == '\r' || body.back() == ' ')) body.pop_back();
  // WithEntries cuts off the last two characters as ">>", so the body must be a plain dictionary.
  // An object with a stream ends in "endstream" and is refused here.
  if (body.size() < 4 || body.compare(0, 2, "<<") != 0 || body.compare(body.size() - 2, 2, ">>") != 0) {
    return std::nullopt;
  }
  return body;
}

// The dictionary with `entries` added before its closing ">>".
std::string WithEntries(const std::string& dictionary, const std::string& entries) {
  return dictionary.substr(0, dictionary.size() - 2) + entries + " >>";
}

// The present time in UTC as a PDF date, such as (D:20240501143000Z).
std::string PdfDate() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char text[32];
  snprintf(text, sizeof text, "(D:%04u%02u%02u%02u%02u%02uZ)", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond);
  return text;
}

}  // namespace

std::string SignPdf(const std::string& pdf, const PdfSignatureInfo& info, DWORD& error) {
  // Set first, so that each return before the signing reports a document that could not be read.
  error = ERROR_INVALID_DATA;
  const size_t trailerAt = pdf.rfind("trailer");
  const size_t startxrefAt = pdf.rfind("startxref");
  if (trailerAt == std::string::npos || startxrefAt == std::string::npos || startxrefAt < trailerAt) return {};
  const std::string_view trailer(pdf.data() + trailerAt, startxrefAt - trailerAt);
  const auto size = NumberAfter(trailer, "/Size");
  const auto root = NumberAfter(trailer, "/Root");
  const auto infoObject = NumberAfter(trailer, "/Info");
  const auto previous = NumberAfter(std::string_view(pdf).substr(startxrefAt), "startxref");
  if (!size || !root || !previous) return {};
  const auto catalog = ObjectBody(pdf, *root);
  // A second /AcroForm or, below, a second /Annots in one dictionary would be ambiguous, and
  // merging is not attempted. A document this function has signed is therefore refused the next
  // time.
  if (!catalog || catalog->find("/AcroForm") != std::string::npos) return {};
  const auto pages = NumberAfter(*catalog, "/Pages");
  const auto pagesBody = pages ? ObjectBody(pdf, *pages) : std::nullopt;
  const size_t kids = pagesBody ? pagesBody->find("/Kids") : std::string::npos;
  if (kids == std::string::npos) return {};
  const auto firstPage = NumberAfter(std::string_view(*pagesBody).substr(kids), "/Kids [");
  const auto page = firstPage ? ObjectBody(pdf, *firstPage) : std::nullopt;
  if (!page || page->find("/Annots") != std::string::npos) return {};

  // /Size is one above the highest object number: with /Size 9 the signature becomes object 9, its
  // field object 10, and the new trailer says /Size 11.
  const long long signature = *size;
  const long long field = *size + 1;
  const std::string fieldReference = std::to_string(field) + " 0 R";
  std::map<long long, std::string> objects;
  // /SigFlags 3 sets two bits: the document holds signatures, and it may be changed only by
  // appending.
  objects[*root] = WithEntries(*catalog, " /AcroForm << /Fields [" + fieldReference + "] /SigFlags 3 >>");
  objects[*firstPage] = WithEntries(*page, " /Annots [" + fieldReference + "]");
  objects[signature] = std::string("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name ") +
                       PdfTextString(info.signerName) + " /Reason " + PdfTextString(info.reason) + " /M " + PdfDate() +
                       " " + kByteRangePlaceholder + "\n/Contents <" + std::string(kSignatureBytes * 2, '0') + "> >>";
  // The empty rectangle keeps the field invisible; /F 132 is Print (4) plus Locked (128).
  objects[field] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /V " + std::to_string(signature) +
                   " 0 R /P " + std::to_string(*firstPage) + " 0 R /Rect [0 0 0 0] /F 132 >>";

  std::string out = pdf;
  if (out.empty() || out.back() != '\n') out += '\n';
  std::map<long long, size_t> offsets;
  for (const auto& [number, body] : objects) {
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n";
  char entry[32];
  for (const auto& [number, offset] : offsets) {
    // An entry must be exactly 20 bytes: ten digits, a blank, five digits, a blank, "n" and a
    // two-character line end, here blank and line feed.
    snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    out += std::to_string(number) + " 1\n" + entry;
  }
  out += "trailer\n<< /Size " + std::to_string(field + 1) + " /Root " + std::to_string(*root) + " 0 R";
  if (infoObject) out += " /Info " + std::to_string(*infoObject) + " 0 R";
  // /Prev leads readers to the earlier cross-reference table, through which they still find the
  // objects not redefined here.
  out += " /Prev " + std::to_string(*previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

  // The byte ranges: everything before the "<" of /Contents and everything after its ">".
  const size_t rangeAt = out.find(kByteRangePlaceholder, offsets[signature]);
  // Adding 10 lands on the "<" itself. With contentsStart at 1000, contentsEnd is 1000 + 16384 + 2
  // = 17386, the first byte after the ">".
  const size_t contentsStart = out.find("/Contents <", offsets[signature]) + 10;
  const size_t contentsEnd = contentsStart + kSignatureBytes * 2 + 2;
  char range[sizeof kByteRangePlaceholder];
  // Left-aligned and padded with blanks to the placeholder's length, so nothing behind it moves.
  snprintf(range, sizeof range, "/ByteRange [0 %-10zu %-10zu %-10zu]", contentsStart, contentsEnd,
           out.size() - contentsEnd);
  out.replace(rangeAt, sizeof kByteRangePlaceholder - 1, range);
  // The ranges are part of the signed bytes, so they have to be in place before this copy is
  // taken.
  const std::string signed_ = out.substr(0, contentsStart) + out.substr(contentsEnd);
  const std::string der = info.sign(signed_, error);
  if (der.empty()) return {};
  if (der.size() > kSignatureBytes) {
    error = ERROR_INSUFFICIENT_BUFFER;
    return {};
  }
  static const char kDigits[] = "0123456789ABCDEF";
  // Digits past the end of the DER stay "0"; the DER states its own length, so a reader can tell
  // the padding from the signature.
  for (size_t i = 0; i < der.size(); ++i) {
    const auto byte = static_cast<unsigned char>(der[i]);
    out[contentsStart + 1 + 2 * i] = kDigits[byte >> 4];
    out[contentsStart + 1 + 2 * i + 1] = kDigits[byte & 15];
  }
  error = ERROR_SUCCESS;
  return out;
}

// Four digits for each UTF-16 unit, high byte first: "A" gives <FEFF0041>, an empty text <FEFF>.
// Written in hexadecimal, parentheses and backslashes need no escaping.
std::string PdfTextString(std::wstring_view text) {
  std::string out = "<FEFF";
  char hex[8];
  for (wchar_t c : text) {
    snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c) & 0xFFFF);
    out += hex;
  }
  return out + ">";
}

}  // namespace reports
