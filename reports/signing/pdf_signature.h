// Signs a finished PDF the way PDF readers check it: an incremental update appends a signature field
// (on the first page, invisible) whose value is a /Type /Sig dictionary with /SubFilter
// /adbe.pkcs7.detached; its /ByteRange covers the whole file but the hexadecimal signature in
// /Contents, for which room is reserved. The document's own objects are not touched, so any layout
// of it can be signed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace reports {

struct PdfSignatureInfo {
  std::wstring signerName;                                                  // /Name
  std::wstring reason;                                                      // /Reason
  std::function<std::string(std::string_view content, DWORD& error)> sign;  // detached CMS in DER
};

// The signed document, or empty with `error` set (a document this cannot read gives
// ERROR_INVALID_DATA; a signature larger than the room reserved, ERROR_INSUFFICIENT_BUFFER).
std::string SignPdf(const std::string& pdf, const PdfSignatureInfo& info, DWORD& error);

// A PDF text string in UTF-16BE with its byte-order mark ("<FEFF...>"), for texts outside the pages.
std::string PdfTextString(std::wstring_view text);

}  // namespace reports
