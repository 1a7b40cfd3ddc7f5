// Text that goes into the XML files the program writes itself: escaped for element content or for an
// attribute value, limited to the characters XML 1.0 allows, and encoded as UTF-8. Whatever comes from
// outside (drive texts, registry values, what the operator typed) passes through here, so every file
// stays well-formed.
#pragma once

#include <string>
#include <string_view>

namespace reports {

inline constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Every character XML 1.0 forbids (controls other than tab, line feed and carriage return, U+FFFE,
// U+FFFF, a surrogate without its partner) replaced by U+FFFD; everything else unchanged.
std::wstring XmlAllowedCharacters(std::wstring_view text);

// For element content: & < > and " as entities, a carriage return as &#13; (a parser would turn it into
// a line feed otherwise), forbidden characters as U+FFFD.
std::wstring EscapeXmlText(std::wstring_view text);

// For an attribute value: as EscapeXmlText, and tab and line feed as character references too (a
// parser would turn them into blanks otherwise).
std::wstring EscapeXmlAttribute(std::wstring_view text);

// UTF-8 without byte-order mark; a surrogate without its partner becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

// The text of UTF-8 bytes (by the system; invalid sequences become U+FFFD).
std::wstring FromUtf8(std::string_view bytes);

}  // namespace reports
