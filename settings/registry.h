// The four registry calls the settings and the other subsystems use. Each opens its key, does one
// thing and closes it again, always in the 64-bit view of the registry (also from a 32-bit process).
// Failures are silent and show only in the result.
#pragma once

#include <windows.h>

#include <string>

namespace settings {

// The DWORD stored under the value, or 0 when the key or the value cannot be read. The value's type is
// not looked at: any value of at most 4 bytes reads as a number. `found` (when given) is cleared first
// and set only when the value was read.
DWORD ReadRegistryDword(const std::wstring& keyPath, const std::wstring& valueName, bool useLocalMachine,
                        bool* found = nullptr);

// Stores a REG_DWORD, creating every missing key along the path. The registry error code of the step
// that ended the call (ERROR_SUCCESS when the value was written).
LONG WriteRegistryDword(const std::wstring& keyPath, const std::wstring& valueName, DWORD value, bool useLocalMachine);

// True when the value existed and was deleted.
bool DeleteRegistryValue(const std::wstring& keyPath, const std::wstring& valueName, bool useLocalMachine);

// Reads a string of at most 520 bytes (260 characters) into `text`. A value that cannot be read or does
// not fit gives false and an empty `text`; when the key cannot be opened `text` is left as it was.
bool ReadRegistryString(std::wstring& text, const std::wstring& keyPath, const std::wstring& valueName,
                        bool useLocalMachine);

// The most a string value may take, in bytes, for ReadRegistryString.
inline constexpr DWORD kRegistryStringBytes = 520;

}  // namespace settings
