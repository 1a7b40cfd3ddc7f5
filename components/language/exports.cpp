// TVRLanguage.dll: finds the language packs in a folder, checks that each is a pack of this program's
// major version that names itself, and keeps the current user's preferred language. Every export runs
// behind the exception barrier.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "export_barrier.h"
#include "language_library.h"
#include "owners.h"
#include "pack_finder.h"
#include "preference_store.h"

namespace {

using tvrlanguage::AcceptedPack;

void copyText(wchar_t* target, int capacity, const std::wstring& text) {
  std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
  wmemcpy(target, text.data(), count);
  target[count] = L'\0';
}

// The count GetAmountLanguages last gave for a folder. GetLanguages fills no more than that: the
// caller sized its table by it, and a pack copied in between must not write past the table.
std::mutex countedLock;
std::wstring countedFolder;
int countedPacks = 0;

int countPacks(const wchar_t* folder, const wchar_t* pattern, const wchar_t* programVersion) {
  const int count = static_cast<int>(tvrlanguage::FindPacks(folder, pattern, programVersion).size());
  std::lock_guard guard(countedLock);
  countedFolder = folder ? folder : L"";
  countedPacks = count;
  return count;
}

int fillTable(const wchar_t* folder, const wchar_t* pattern, const wchar_t* programVersion,
              tvrlanguage::LanguageFileInfo* table) {
  if (!table || !folder) return 0;
  int capacity = 0;
  {
    std::lock_guard guard(countedLock);
    if (_wcsicmp(countedFolder.c_str(), folder) == 0) capacity = countedPacks;
  }
  const std::vector<AcceptedPack> packs = tvrlanguage::FindPacks(folder, pattern, programVersion);
  const int filled = std::min(capacity, static_cast<int>(packs.size()));
  for (int i = 0; i < filled; ++i) {
    const AcceptedPack& pack = packs[static_cast<std::size_t>(i)];
    tvrlanguage::LanguageFileInfo& entry = table[i];
    copyText(entry.code, tvrlanguage::kCodeChars, pack.code);
    copyText(entry.name, tvrlanguage::kNameChars, pack.name);
    copyText(entry.path, tvrlanguage::kPathChars, pack.path);
    copyText(entry.extra, tvrlanguage::kExtraChars, pack.version);
  }
  return filled;
}

wchar_t* currentCodeInGlobalMemory() {
  const std::wstring code = tvrlanguage::ReadPreferredCode();
  tvrlanguage::OwnedGlobal memory(GlobalAlloc(GMEM_FIXED, (code.size() + 1) * sizeof(wchar_t)));
  if (!memory) return nullptr;
  wmemcpy(static_cast<wchar_t*>(memory.get()), code.c_str(), code.size() + 1);
  return static_cast<wchar_t*>(memory.release());  // the caller frees it with GlobalFree
}

}  // namespace

extern "C" {

__declspec(dllexport) int WINAPI
    GetAmountLanguages(const wchar_t* folder, const wchar_t* pattern, const wchar_t* programVersion) {
  return tvrlanguage::Guarded(L"GetAmountLanguages", 0, [&] { return countPacks(folder, pattern, programVersion); });
}

__declspec(dllexport) int WINAPI GetLanguages(const wchar_t* folder, const wchar_t* pattern,
                                              const wchar_t* programVersion, tvrlanguage::LanguageFileInfo* table) {
  return tvrlanguage::Guarded(L"GetLanguages", 0, [&] { return fillTable(folder, pattern, programVersion, table); });
}

__declspec(dllexport) wchar_t* WINAPI GetCurrentLanguage() {
  return tvrlanguage::Guarded(L"GetCurrentLanguage", static_cast<wchar_t*>(nullptr), currentCodeInGlobalMemory);
}

__declspec(dllexport) void WINAPI SetCurrentLanguage(int, const wchar_t* code) {
  if (!code) return;
  tvrlanguage::GuardedVoid(L"SetCurrentLanguage", [&] {
    // Only as much as a code of the table can hold is kept.
    if (!tvrlanguage::WritePreferredCode(std::wstring(code, wcsnlen(code, tvrlanguage::kCodeChars - 1)))) {
      tvrlanguage::DebugTrace(L"TVRLanguage: the preferred language could not be stored");
    }
  });
}

}  // extern "C"

// Keep the contract's signatures and the exports in step.
[[maybe_unused]] static constexpr tvrlanguage::GetAmountLanguagesFn kCheckAmount = &GetAmountLanguages;
[[maybe_unused]] static constexpr tvrlanguage::GetLanguagesFn kCheckLanguages = &GetLanguages;
[[maybe_unused]] static constexpr tvrlanguage::GetCurrentLanguageFn kCheckGet = &GetCurrentLanguage;
[[maybe_unused]] static constexpr tvrlanguage::SetCurrentLanguageFn kCheckSet = &SetCurrentLanguage;
