// The program's diagnostics: one line per event, for the developer, never shown to the operator. Every
// line goes to the debugger (OutputDebugStringW) and, once the program has named one, to a log file.
#pragma once

#include <string>

namespace framework {

// printf-style; a line break is added when the text has none.
void Trace(const wchar_t* format, ...);
// From now on every line is also appended to `path` (empty: debugger only). The file is opened for
// each line, so it is never held open and survives a crash whole up to the last line.
void SetTraceFile(const std::wstring& path);

}  // namespace framework
