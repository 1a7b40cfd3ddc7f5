// Where the current user's preferred language code is kept: one string value under the user's hive,
// in the 64-bit view of the registry like every setting of the product, so the 32-bit and the 64-bit
// program see the same preference.
#pragma once

#include <string>

namespace tvrlanguage {

inline constexpr wchar_t kPreferenceKey[] = L"Software\\Tavrin Security\\Language";
inline constexpr wchar_t kPreferenceValue[] = L"CurrentLanguage";

// The stored code; empty when none is stored, it cannot be read or it does not fit in 520 bytes.
std::wstring ReadPreferredCode();
// Stores the code, creating the key when it is missing; false when it cannot be written.
bool WritePreferredCode(const std::wstring& code);

}  // namespace tvrlanguage
