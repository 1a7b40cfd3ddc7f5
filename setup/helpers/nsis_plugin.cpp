// PerimoRights.dll, a plugin of the setup program (NSIS's plugin interface: the arguments and results
// are texts on setup's stack):
//   PerimoRights::ProtectFolder <folder>   -> "0", or the system's error code
//   PerimoRights::IsAdminOnly <path>       -> "1" when only administrators can change it, else "0"
#include <windows.h>

#include <string>

#include "setup/helpers/folder_rights.h"

namespace {

// One entry of setup's stack, as the plugin interface lays it out.
struct StackEntry {
  StackEntry* next;
  wchar_t text[1];
};

std::wstring pop(StackEntry** top) {
  StackEntry* entry = top ? *top : nullptr;
  if (!entry) return {};
  std::wstring text = entry->text;
  *top = entry->next;
  ::GlobalFree(entry);
  return text;
}

void push(StackEntry** top, int textSize, const std::wstring& text) {
  if (!top || textSize <= 0) return;
  auto* entry = static_cast<StackEntry*>(::GlobalAlloc(GPTR, sizeof(StackEntry) + textSize * sizeof(wchar_t)));
  if (!entry) return;
  ::lstrcpynW(entry->text, text.c_str(), textSize);
  entry->next = *top;
  *top = entry;
}

}  // namespace

extern "C" __declspec(dllexport) void __cdecl ProtectFolder(HWND, int textSize, wchar_t*, StackEntry** top, void*) {
  std::wstring folder = pop(top);
  DWORD result = folder.empty() ? ERROR_INVALID_PARAMETER : setup_rights::ProtectInstallFolder(folder.c_str());
  push(top, textSize, std::to_wstring(result));
}

extern "C" __declspec(dllexport) void __cdecl IsAdminOnly(HWND, int textSize, wchar_t*, StackEntry** top, void*) {
  std::wstring path = pop(top);
  bool adminOnly = !path.empty() && setup_rights::IsAdminOnlyPath(path.c_str());
  push(top, textSize, adminOnly ? L"1" : L"0");
}
