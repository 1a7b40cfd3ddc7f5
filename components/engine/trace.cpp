#include "components/engine/trace.h"

#include <windows.h>

namespace velmorad {

void Trace(std::wstring_view message) noexcept {
  try {
    std::wstring line = L"Velmorad: ";
    line.append(message);
    line += L'\n';
    OutputDebugStringW(line.c_str());
  } catch (...) {
    // Out of memory: the line is lost, the caller goes on.
    OutputDebugStringW(L"Velmorad: (trace line lost)\n");
  }
}

}  // namespace velmorad
