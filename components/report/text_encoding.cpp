/*
 * Converts between UTF-16 and the encodings used in the written files. ToUtf8 joins surrogate
 * pairs itself and hands whole code points to AppendUtf8, while FromUtf8 and ToPdfFontEncoding
 * call Windows twice, first for the length and then for the data. ToPdfFontEncoding filters its
 * text through KeepXmlCharacters first, so a change to that filter also changes what a PDF shows.
 */
#include "components/report/text_encoding.h"

#include <windows.h>

namespace report {
namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Does not check the code point, so the caller must replace lone surrogates beforehand. U+00E9,
// for example, becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  // The Windows call reports an error for a length of 0, so empty text is answered here.
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

std::wstring KeepXmlCharacters(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        out += c;
        out += text[++i];
      }
      // Reached after a copied pair and also for a high surrogate without its partner, which is
      // thereby dropped.
      continue;
    }
    if (IsLowSurrogate(c)) continue;
    if (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') continue;
    if (c == 0xFFFE || c == 0xFFFF) continue;
    out += c;
  }
  return out;
}

std::string ToPdfFontEncoding(std::wstring_view text) {
  std::wstring visible;
  for (wchar_t c : KeepXmlCharacters(text)) {
    if (c == L'\t' || c == L'\n' || c == L'\r') c = L' ';
    if (c >= 0x7F && c < 0xA0) continue;  // C1 controls
    visible += c;
  }
  if (visible.empty()) return {};
  BOOL usedDefault = FALSE;
  // Without WC_NO_BEST_FIT_CHARS, Windows would swap some missing characters for similar-looking
  // ones instead of '?'.
  int length = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, visible.data(), static_cast<int>(visible.size()),
                                   nullptr, 0, "?", &usedDefault);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, visible.data(), static_cast<int>(visible.size()), out.data(), length,
                      "?", &usedDefault);
  return out;
}

}  // namespace report
