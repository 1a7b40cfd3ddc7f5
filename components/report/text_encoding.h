// Text conversions for the file formats the component writes: UTF-8 for XML and mail, the 8-bit
// encoding of the standard PDF fonts, and the filter for characters that XML 1.0 forbids.
#pragma once

#include <string>
#include <string_view>

namespace report {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string ToUtf8(std::wstring_view text);

// UTF-8 to UTF-16 (invalid sequences become U+FFFD).
std::wstring FromUtf8(std::string_view text);

// The text without the characters XML 1.0 does not allow anywhere: controls other than tab, line feed
// and carriage return, U+FFFE, U+FFFF and lone surrogates.
std::wstring KeepXmlCharacters(std::wstring_view text);

// The text in the Windows-1252 encoding of the standard PDF fonts; control characters are dropped and
// characters the fonts cannot show become '?'.
std::string ToPdfFontEncoding(std::wstring_view text);

}  // namespace report
