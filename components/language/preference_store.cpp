/*
 * Keeps no state between calls: each function opens the key afresh, hands it to an OwnedKey so
 * that every return path closes it, and makes one registry call. A read that fails at either step
 * gives an empty text, the same as no preference.
 */
#include "preference_store.h"

#include <windows.h>

#include <cwchar>

#include "owners.h"

namespace tvrlanguage {
namespace {

// The same limit as the program's own string settings: 260 characters.
constexpr DWORD kValueBytes = 520;

}  // namespace

std::wstring ReadPreferredCode() {
  OwnedKey key;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPreferenceKey, 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) {
    return {};
  }
  key.reset(opened);
  wchar_t buffer[kValueBytes / sizeof(wchar_t)] = {};
  DWORD size = kValueBytes;
  // The query fails when the value exceeds 520 bytes: 259 characters plus the NUL just fit.
  if (RegQueryValueExW(key.get(), kPreferenceValue, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      size > kValueBytes) {
    return {};
  }
  // A value stored without its terminating NUL may fill the whole buffer.
  return std::wstring(buffer, wcsnlen(buffer, kValueBytes / sizeof(wchar_t)));
}

bool WritePreferredCode(const std::wstring& code) {
  OwnedKey key;
  HKEY created = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPreferenceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &created, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  key.reset(created);
  // The size is in bytes and includes the NUL: "DEU" is written as 8.
  return RegSetValueExW(key.get(), kPreferenceValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(code.c_str()),
                        static_cast<DWORD>((code.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace tvrlanguage
