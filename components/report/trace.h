// The component's diagnostics: one line per event to the debugger (OutputDebugStringW), never to
// standard output, which the host program does not have. Never throws, so it may be used while an
// error is handled.
#pragma once

#include <string_view>

namespace report {

// The line is `message` followed by `detail`.
void Trace(std::wstring_view message, std::wstring_view detail = {}) noexcept;

}  // namespace report
