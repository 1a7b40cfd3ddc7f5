// Stands in for TVRUpdate.dll in the updater's tests. It appends every call's arguments to calls.txt
// beside itself, one line "reserved|folder|product number|product name|version|mode|reserved2", and
// answers with the number in answer<mode>.txt beside itself (0 without one). Built without the export
// (STUB_WITHOUT_EXPORT) it stands for a library of the right name that is no updater.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring ownFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ownFolder), &self);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring text(path);
  return text.substr(0, text.rfind(L'\\') + 1);
}

}  // namespace

#ifndef STUB_WITHOUT_EXPORT
extern "C" __declspec(dllexport) int __stdcall TVRUpdate(int reserved, const wchar_t* folder, const wchar_t* product,
                                                         const wchar_t* name, const wchar_t* version, int mode,
                                                         int reserved2) {
  const std::wstring here = ownFolder();
  wchar_t line[2048];
  std::swprintf(line, 2048, L"%d|%ls|%ls|%ls|%ls|%d|%d\n", reserved, folder, product, name, version, mode, reserved2);
  HANDLE calls = CreateFileW((here + L"calls.txt").c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (calls != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(calls, line, static_cast<DWORD>(wcslen(line) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(calls);
  }
  int answer = 0;
  HANDLE file = CreateFileW((here + L"answer" + std::to_wstring(mode) + L".txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    char text[16] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    answer = atoi(text);
  }
  return answer;
}
#else
extern "C" __declspec(dllexport) int __stdcall SomethingElse() { return 0; }
#endif
