// Comparisons of names that Windows treats without regard to case (registry keys, titles, file names):
// ordinal, so they do not depend on the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace reports {

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept;
// True when `text` begins with `prefix` (compared over the prefix's length).
bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) noexcept;
// The text in lower case, by the invariant rules.
std::wstring ToLowerCase(std::wstring_view text);

}  // namespace reports
