#include "settings/registry.h"

#include <cwchar>

#include "framework/unique_resource.h"

namespace settings {
namespace {

// Both views name the same keys on a 32-bit system; on a 64-bit one the program's settings and the
// installer's library folders live in the 64-bit view, whatever the bitness of this process.
constexpr REGSAM kReadRights = KEY_READ | KEY_WOW64_64KEY;
constexpr REGSAM kWriteRights = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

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
  if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS) {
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
  constexpr DWORD kChars = kRegistryStringBytes / sizeof(wchar_t);
  wchar_t buffer[kChars] = {};
  framework::unique_hkey key = openKey(keyPath, useLocalMachine, kReadRights);
  if (!key) return false;
  DWORD size = kRegistryStringBytes;
  LONG rc = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  if (rc != ERROR_SUCCESS || size > kRegistryStringBytes) {
    text.clear();
    return false;
  }
  // A value stored without its terminating NUL may fill the whole buffer.
  text.assign(buffer, wcsnlen(buffer, kChars));
  return true;
}

}  // namespace settings
