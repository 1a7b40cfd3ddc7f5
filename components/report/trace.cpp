#include "components/report/trace.h"

#include <windows.h>

#include <string>

namespace report {

void Trace(std::wstring_view message, std::wstring_view detail) noexcept {
  try {
    std::wstring line = L"TVRReport: ";
    line.append(message);
    line.append(detail);
    line += L'\n';
    OutputDebugStringW(line.c_str());
  } catch (...) {
    // Out of memory: the line is lost, the caller goes on.
    OutputDebugStringW(L"TVRReport: (trace line lost)\n");
  }
}

}  // namespace report
