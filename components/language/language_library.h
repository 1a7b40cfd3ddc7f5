// The contract between the program and its language components: the exports of TVRLanguage.dll, the
// exports of every language pack, and the table the library fills. Both sides are built from this one
// header, so the buffer sizes cannot drift apart.
#pragma once

#include <windows.h>

namespace tvrlanguage {

inline constexpr wchar_t kLibraryFileName[] = L"TVRLanguage.dll";
inline constexpr wchar_t kPackPattern[] = L"TVRLanguageKortel_*.dll";
// The code that marks the language shown when the preferred one is not installed.
inline constexpr wchar_t kFallbackCode[] = L"NTV";

// Buffer sizes in UTF-16 units, terminating NUL included.
inline constexpr int kCodeChars = 5;
inline constexpr int kNameChars = 25;
inline constexpr int kPathChars = 500;
inline constexpr int kExtraChars = 9;

// One accepted pack, as GetLanguages writes it into the caller's table.
struct LanguageFileInfo {
  wchar_t code[kCodeChars];    // the pack's "Language_codes"
  wchar_t name[kNameChars];    // the pack's "Language" (its own name for itself)
  wchar_t path[kPathChars];    // full path of the pack file
  wchar_t extra[kExtraChars];  // the pack's version, "major.minor"
};

// TVRLanguage.dll. `folder` ends with a backslash; `pattern` is kPackPattern; `programVersion` is the
// program's "major.minor.build.revision": only packs of the same major version are accepted.
using GetAmountLanguagesFn = int(WINAPI*)(const wchar_t* folder, const wchar_t* pattern, const wchar_t* programVersion);
// Fills at most as many entries as the last GetAmountLanguages call for the same folder counted, and
// returns how many it filled.
using GetLanguagesFn = int(WINAPI*)(const wchar_t* folder, const wchar_t* pattern, const wchar_t* programVersion,
                                    LanguageFileInfo* table);
// The preferred language code in GlobalAlloc memory that the caller frees with GlobalFree; an empty
// text when no preference is stored. None only when memory runs out.
using GetCurrentLanguageFn = wchar_t*(WINAPI*)();
// Stores the preferred code for the current user; `reserved` is 0.
using SetCurrentLanguageFn = void(WINAPI*)(int reserved, const wchar_t* code);

// Every language pack. `selector` is 1. The text stays valid while the pack is loaded; a key the pack
// lacks gives an empty text. Safe to call from several threads at once.
using GetStringByStringFn = const wchar_t*(WINAPI*)(int selector, const wchar_t* key);
// The resource number of the picture for the key (a bitmap, or a JPEG of resource type "JPG"), or -1.
using GetBitmapIdFn = int(WINAPI*)(int selector, const wchar_t* key);

}  // namespace tvrlanguage
