// Every export runs its work behind this barrier: no C++ exception (out of memory, a failed lock) may
// reach a caller that knows nothing of them. A failing call answers the export's failure result and
// leaves a line for the debugger.
#pragma once

#include <exception>

#include "debug_trace.h"

namespace tvrlanguage {

template <typename Result, typename Work>
Result Guarded(const wchar_t* exportName, Result failure, Work work) noexcept {
  try {
    return work();
  } catch (const std::exception& error) {
    DebugTrace(L"TVRLanguage: %ls failed: %hs", exportName, error.what());
  } catch (...) {
    DebugTrace(L"TVRLanguage: %ls failed on an unknown error", exportName);
  }
  return failure;
}

// For an export without a result.
template <typename Work>
void GuardedVoid(const wchar_t* exportName, Work work) noexcept {
  Guarded(exportName, 0, [&] {
    work();
    return 0;
  });
}

}  // namespace tvrlanguage
