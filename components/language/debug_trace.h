// The library's diagnostics: one line for the debugger (OutputDebugStringW), never shown to anyone.
#pragma once

namespace tvrlanguage {

// printf-style into a fixed buffer (a longer line is cut: it is only a diagnostic); never throws.
void DebugTrace(const wchar_t* format, ...) noexcept;

}  // namespace tvrlanguage
