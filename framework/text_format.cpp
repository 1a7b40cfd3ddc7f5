#include "framework/text_format.h"

#include <cwchar>
#include <vector>

namespace framework {

std::wstring FormatText(const wchar_t* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::wstring text = FormatTextV(format, arguments);
  va_end(arguments);
  return text;
}

std::wstring FormatTextV(const wchar_t* format, std::va_list arguments) {
  // vswprintf tells only that the buffer was too small, not how large it must be: grow until it fits.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    std::va_list attempt;
    va_copy(attempt, arguments);
    const int written = std::vswprintf(buffer.data(), buffer.size(), format, attempt);
    va_end(attempt);
    if (written >= 0 && static_cast<size_t>(written) < buffer.size()) return std::wstring(buffer.data(), written);
    if (buffer.size() >= (1u << 24)) return std::wstring();  // a format that never fits is a bug, not a text
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace framework
