/*
 * Filters, escapes and encodes wide text for XML, treating it as UTF-16, where a character above
 * U+FFFF takes two units. The escaping functions and XmlAllowedCharacters share one filter,
 * ForEachAllowed, so they agree on what is forbidden. ToUtf8 replaces only unpaired surrogates and
 * lets other forbidden characters through, so text has to be filtered or escaped before it is
 * encoded.
 */
#include "reports/xml_text.h"

#include <windows.h>

#include <cstdint>

namespace reports {
namespace {

bool IsHighSurrogate(wchar_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// Surrogates are not covered here, because judging them needs the neighbouring unit;
// ForEachAllowed does that.
bool IsForbiddenSingle(wchar_t c) noexcept {
  if (c < 0x20) return c != L'\t' && c != L'\n' && c != L'\r';
  return c == 0xFFFE || c == 0xFFFF;
}

// Calls `emit` for every unit of the text with forbidden characters replaced; a valid surrogate pair
// is passed on as its two units.
template <typename Emit>
void ForEachAllowed(std::wstring_view text, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // The length test comes before the look at the next unit, so a high surrogate at the very end
    // falls through to the replacement.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      emit(c);
      // Steps over the low half as well; otherwise the next round would see it alone and replace
      // it.
      emit(text[++i]);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || IsForbiddenSingle(c)) {
      emit(kReplacementCharacter);
    } else {
      emit(c);
    }
  }
}

// Entities are written straight to the output and not looked at again, so one pass never escapes
// its own ampersands. Escaping a result a second time would.
std::wstring Escape(std::wstring_view text, bool attribute) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 8);
  ForEachAllowed(text, [&](wchar_t c) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      // In element content a CR LF pair therefore becomes the reference followed by a plain line
      // feed.
      case L'\r':
        out += L"&#13;";
        break;
      case L'\n':
        if (attribute)
          out += L"&#10;";
        else
          out += c;
        break;
      case L'\t':
        if (attribute)
          out += L"&#9;";
        else
          out += c;
        break;
      default:
        out += c;
    }
  });
  return out;
}

// The lead byte holds the top bits and each following byte six more: U+20AC gives E2 82 AC.
// Surrogate codes are not checked, so the caller must have combined or replaced them.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::wstring XmlAllowedCharacters(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  ForEachAllowed(text, [&](wchar_t c) { out += c; });
  return out;
}

std::wstring EscapeXmlText(std::wstring_view text) { return Escape(text, false); }

std::wstring EscapeXmlAttribute(std::wstring_view text) { return Escape(text, true); }

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Each half supplies ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      const std::uint32_t code = 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) +
                                 (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      AppendUtf8(out, code);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(out, kReplacementCharacter);
    } else {
      AppendUtf8(out, static_cast<std::uint32_t>(c));
    }
  }
  return out;
}

std::wstring FromUtf8(std::string_view bytes) {
  // MultiByteToWideChar treats a length of zero as an error, so empty input is answered here.
  if (bytes.empty()) return {};
  // The first call only measures. As the byte length is passed explicitly, the count includes no
  // terminating NUL, and a failure gives 0 and so an empty result.
  const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), size);
  return out;
}

}  // namespace reports
