// TVRLanguage.dll: finds the language packs in a folder, checks that each is a pack of this program's
// major version that names itself, and keeps the current user's preferred language.
#include "components/language/language_library.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "framework/unique_resource.h"
#include "settings/registry.h"

namespace {

// Where the preferred language is kept, per user, in the 64-bit view like every setting of the product.
constexpr wchar_t kPreferenceKey[] = L"Software\\Tavrin Security\\Language";
constexpr wchar_t kPreferenceValue[] = L"CurrentLanguage";

struct AcceptedPack {
  std::wstring code;
  std::wstring name;
  std::wstring path;
  std::wstring version;  // "major.minor" of the pack file
};

bool endsWithDll(const std::wstring& name) {
  // FindFirstFileW also matches short 8.3 names, so "x.dllold" can come back for "*.dll".
  return name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".dll") == 0;
}

// The file version of a file as its most significant 32 bits, or false when it has none.
bool fileVersion(const std::wstring& path, DWORD& mostSignificant) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  void* block = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, buffer.data()) ||
      !VerQueryValueW(buffer.data(), L"\\", &block, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  mostSignificant = static_cast<const VS_FIXEDFILEINFO*>(block)->dwFileVersionMS;
  return true;
}

// The major number of a "major.minor.build.revision" text, or -1 when it does not start with one.
long majorOf(const wchar_t* version) {
  if (!version || !iswdigit(version[0])) return -1;
  return wcstol(version, nullptr, 10);
}

// Loads the candidate and asks it who it is. Its texts are copied, so it is unloaded again at once.
bool examine(const std::wstring& path, long programMajor, AcceptedPack& pack) {
  DWORD version = 0;
  if (!fileVersion(path, version) || HIWORD(version) != programMajor) return false;
  framework::unique_hmodule module(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module) return false;
  auto getString = reinterpret_cast<tvrlanguage::GetStringByStringFn>(GetProcAddress(module.get(), "GetStringByString"));
  if (!getString) return false;
  const wchar_t* code = getString(1, L"Language_codes");
  const wchar_t* name = getString(1, L"Language");
  if (!code || !name || !*code || !*name) return false;
  pack.code = code;
  pack.name = name;
  pack.path = path;
  pack.version = std::to_wstring(HIWORD(version)) + L"." + std::to_wstring(LOWORD(version));
  // Everything must fit the caller's buffers whole: a cut code or path would name something else.
  return pack.code.size() < tvrlanguage::kCodeChars && pack.path.size() < tvrlanguage::kPathChars;
}

std::vector<AcceptedPack> findPacks(const wchar_t* folder, const wchar_t* pattern, const wchar_t* programVersion) {
  std::vector<AcceptedPack> packs;
  long programMajor = majorOf(programVersion);
  if (!folder || !pattern || programMajor < 0) return packs;
  const std::wstring base = folder;
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  framework::unique_hfind search(FindFirstFileW((base + pattern).c_str(), &found));
  if (!search) return packs;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && endsWithDll(found.cFileName)) {
      names.push_back(found.cFileName);
    }
  } while (FindNextFileW(search.get(), &found));
  // Directory order differs between file systems; the packs are always reported by name.
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
  for (const std::wstring& name : names) {
    AcceptedPack pack;
    if (examine(base + name, programMajor, pack)) packs.push_back(std::move(pack));
  }
  return packs;
}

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

}  // namespace

extern "C" {

__declspec(dllexport) int WINAPI GetAmountLanguages(const wchar_t* folder, const wchar_t* pattern,
                                                    const wchar_t* programVersion) {
  int count = static_cast<int>(findPacks(folder, pattern, programVersion).size());
  std::lock_guard guard(countedLock);
  countedFolder = folder ? folder : L"";
  countedPacks = count;
  return count;
}

__declspec(dllexport) int WINAPI GetLanguages(const wchar_t* folder, const wchar_t* pattern,
                                              const wchar_t* programVersion, tvrlanguage::LanguageFileInfo* table) {
  if (!table || !folder) return 0;
  int capacity = 0;
  {
    std::lock_guard guard(countedLock);
    if (_wcsicmp(countedFolder.c_str(), folder) == 0) capacity = countedPacks;
  }
  std::vector<AcceptedPack> packs = findPacks(folder, pattern, programVersion);
  int filled = std::min(capacity, static_cast<int>(packs.size()));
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

__declspec(dllexport) wchar_t* WINAPI GetCurrentLanguage() {
  std::wstring code;
  settings::ReadRegistryString(code, kPreferenceKey, kPreferenceValue, false);
  auto* memory = static_cast<wchar_t*>(GlobalAlloc(GMEM_FIXED, (code.size() + 1) * sizeof(wchar_t)));
  if (memory) wmemcpy(memory, code.c_str(), code.size() + 1);
  return memory;
}

__declspec(dllexport) void WINAPI SetCurrentLanguage(int, const wchar_t* code) {
  if (!code) return;
  std::wstring text(code, wcsnlen(code, tvrlanguage::kCodeChars - 1));
  framework::unique_hkey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPreferenceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
    key.release();
    return;
  }
  RegSetValueExW(key.get(), kPreferenceValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // extern "C"

// Keep the contract's signatures and the exports in step.
[[maybe_unused]] static constexpr tvrlanguage::GetAmountLanguagesFn kCheckAmount = &GetAmountLanguages;
[[maybe_unused]] static constexpr tvrlanguage::GetLanguagesFn kCheckLanguages = &GetLanguages;
[[maybe_unused]] static constexpr tvrlanguage::GetCurrentLanguageFn kCheckGet = &GetCurrentLanguage;
[[maybe_unused]] static constexpr tvrlanguage::SetCurrentLanguageFn kCheckSet = &SetCurrentLanguage;
