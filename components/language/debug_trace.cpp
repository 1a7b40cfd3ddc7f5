#include "debug_trace.h"

#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cwchar>

namespace tvrlanguage {

void DebugTrace(const wchar_t* format, ...) noexcept {
  wchar_t line[512] = {};
  // Room is kept for the line feed and the NUL; the formatting never writes into it.
  constexpr std::size_t kRoom = sizeof line / sizeof line[0] - 2;
  std::va_list arguments;
  va_start(arguments, format);
  const int written = std::vswprintf(line, kRoom, format, arguments);
  va_end(arguments);
  const std::size_t length = written >= 0 ? static_cast<std::size_t>(written) : wcsnlen(line, kRoom);
  line[length] = L'\n';
  line[length + 1] = L'\0';
  ::OutputDebugStringW(line);
}

}  // namespace tvrlanguage
