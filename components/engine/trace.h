// The engine's diagnostics: one line per event to the debugger (OutputDebugStringW), never to standard
// output, which the program does not have. Never throws, so it may be used while an error is handled.
#pragma once

#include <string>
#include <string_view>

namespace velmorad {

void Trace(std::wstring_view message) noexcept;

// Decimal text of a number, for composing trace lines.
inline std::wstring Number(unsigned long long value) { return std::to_wstring(value); }

}  // namespace velmorad
