/*
 * Reads the process token and the host executable's name to tell how the process runs; a query
 * that fails counts as a no.
 */
#include "components/report/elevation.h"

#include <windows.h>

#include "components/report/file_names.h"
#include "framework/unique_resource.h"

namespace report {

bool IsProcessElevated() {
  framework::unique_handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return false;
  return elevation.TokenIsElevated != 0;
}

bool IsElevatedSetupHost() {
  if (!IsProcessElevated()) return false;
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A return of MAX_PATH means the path was cut short, so its last part may not be the host's file
  // name.
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring_view name = FileNameOf(std::wstring_view(path, length));
  return CompareStringOrdinal(name.data(), static_cast<int>(name.size()), L"dllhost.exe", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace report
