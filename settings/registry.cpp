#include "settings/registry.h"

#include <cwchar>

#include <vector>

#include "framework/trace.h"
#include "framework/unique_resource.h"

namespace settings {
namespace {

// Both views name the same keys on a 32-bit system; on a 64-bit one the program's settings and the
// installer's library folders live in the 64-bit view, whatever the bitness of this process.
constexpr REGSAM kReadRights = KEY_READ | KEY_WOW64_64KEY;
constexpr REGSAM kWriteRights = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

void traceWrongType(const std::wstring& keyPath, const std::wstring& valueName, DWORD type, const wchar_t* wanted) {
  framework::Trace(L"Registry: \"%ls\" under %ls has type %lu, not %ls; read as missing", valueName.c_str(),
                   keyPath.c_str(), type, wanted);
}

HKEY rootFor(bool useLocalMachine) { return useLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

framework::unique_hkey openKey(const std::wstring& keyPath, bool useLocalMachine, REGSAM rights) {
  framework::unique_hkey key;
  if (RegOpenKeyExW(rootFor(useLocalMachine), keyPath.c_str(), 0, rights, key.put()) != ERROR_SUCCESS) {
    key.release();
  }
  return key;
}

}  // namespace

DWORD ReadRegistryDword(const std::wstring& keyPath, const std::wstring& valueName, bool useLocalMachine, bool* found) {
  if (found) *found = false;
  framework::unique_hkey key = openKey(keyPath, useLocalMachine, kReadRights);
  if (!key) return 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = REG_NONE;
  const LONG rc =
      RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return 0;
  if (rc == ERROR_MORE_DATA || type != REG_DWORD || size != sizeof value) {
    // A string "1" would be the number 49, a binary value any number: neither is a setting.
    traceWrongType(keyPath, valueName, type, L"a DWORD");
    return 0;
  }
  if (found) *found = true;
  return value;
}

LONG WriteRegistryDword(const std::wstring& keyPath, const std::wstring& valueName, DWORD value, bool useLocalMachine) {
  // A key path that could not be named (no product names yet) must never write into the hive's root.
  if (keyPath.empty()) return ERROR_INVALID_PARAMETER;
  framework::unique_hkey key;
  LONG rc = RegCreateKeyExW(rootFor(useLocalMachine), keyPath.c_str(), 0, const_cast<wchar_t*>(L""),
                            REG_OPTION_NON_VOLATILE, kWriteRights, nullptr, key.put(), nullptr);
  if (rc != ERROR_SUCCESS) {
    key.release();
    return rc;
  }
  return RegSetValueExW(key.get(), valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

bool DeleteRegistryValue(const std::wstring& keyPath, const std::wstring& valueName, bool useLocalMachine) {
  if (keyPath.empty()) return false;
  framework::unique_hkey key = openKey(keyPath, useLocalMachine, kWriteRights);
  if (!key) return false;
  return RegDeleteValueW(key.get(), valueName.c_str()) == ERROR_SUCCESS;
}

bool ReadRegistryString(std::wstring& text, const std::wstring& keyPath, const std::wstring& valueName,
                        bool useLocalMachine) {
  framework::unique_hkey key = openKey(keyPath, useLocalMachine, kReadRights);
  if (!key) return false;
  // Any length: the size is asked first, and asked again should the value grow meanwhile.
  std::vector<wchar_t> buffer(kRegistryStringBytes / sizeof(wchar_t) + 1, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    DWORD type = REG_NONE;
    const LONG rc =
        RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (rc == ERROR_MORE_DATA) {
      buffer.assign(size / sizeof(wchar_t) + 2, L'\0');
      continue;
    }
    text.clear();
    if (rc != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      // A DWORD's bytes are no folder name.
      traceWrongType(keyPath, valueName, type, L"a string");
      return false;
    }
    const std::size_t chars = size / sizeof(wchar_t);
    // A value stored without its terminating NUL ends where its bytes do.
    text.assign(buffer.data(), wcsnlen(buffer.data(), chars));
    return true;
  }
  text.clear();
  return false;
}

}  // namespace settings
