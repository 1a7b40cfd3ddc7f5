// The four registry calls the settings and the other subsystems use. Each opens its key, does one
// thing and closes it again, always in the 64-bit view of the registry (also from a 32-bit process).
// Failures are silent and show only in the result.
#pragma once

#include <windows.h>

#include <string>

namespace settings {

// The DWORD stored under the value, or 0 when the key or the value cannot be read. A value of another
// type than REG_DWORD (a string "1", binary bytes) counts as missing and is traced. `found` (when given)
// is cleared first and set only when the value was read.
DWORD ReadRegistryDword(const std::wstring& keyPath, const std::wstring& valueName, bool useLocalMachine,
                        bool* found = nullptr);

// Stores a REG_DWORD, creating every missing key along the path. The registry error code of the step
// that ended the call (ERROR_SUCCESS when the value was written).
LONG WriteRegistryDword(const std::wstring& keyPath, const std::wstring& valueName, DWORD value, bool useLocalMachine);

// True when the value existed and was deleted.
bool DeleteRegistryValue(const std::wstring& keyPath, const std::wstring& valueName, bool useLocalMachine);

// Reads a string value (REG_SZ or REG_EXPAND_SZ, taken as stored) of any length into `text`. A value
// that cannot be read, or one of another type (traced), gives false and an empty `text`; when the key
// cannot be opened `text` is left as it was.
bool ReadRegistryString(std::wstring& text, const std::wstring& keyPath, const std::wstring& valueName,
                        bool useLocalMachine);

// What a string read asks for first, in bytes; a longer value is read in a second call.
inline constexpr DWORD kRegistryStringBytes = 520;

}  // namespace settings
