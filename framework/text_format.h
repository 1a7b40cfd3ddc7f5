// printf-style formatting into a wide string that is sized to fit: nothing is ever cut off. Format
// strings are always the program's own literals, never outside input.
#pragma once

#include <cstdarg>
#include <string>

namespace framework {

std::wstring FormatText(const wchar_t* format, ...);
std::wstring FormatTextV(const wchar_t* format, std::va_list arguments);

}  // namespace framework
