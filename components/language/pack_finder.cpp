#include "pack_finder.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "language_library.h"
#include "owners.h"

namespace tvrlanguage {
namespace {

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
  OwnedModule module(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module) return false;
  auto getString = reinterpret_cast<GetStringByStringFn>(GetProcAddress(module.get(), "GetStringByString"));
  if (!getString) return false;
  const wchar_t* code = getString(1, L"Language_codes");
  const wchar_t* name = getString(1, L"Language");
  if (!code || !name || !*code || !*name) return false;
  pack.code = code;
  pack.name = name;
  pack.path = path;
  pack.version = std::to_wstring(HIWORD(version)) + L"." + std::to_wstring(LOWORD(version));
  // Everything must fit the caller's buffers whole: a cut code or path would name something else.
  return pack.code.size() < kCodeChars && pack.path.size() < kPathChars;
}

}  // namespace

std::vector<AcceptedPack> FindPacks(const wchar_t* folder, const wchar_t* pattern, const wchar_t* programVersion) {
  std::vector<AcceptedPack> packs;
  const long programMajor = majorOf(programVersion);
  if (!folder || !pattern || programMajor < 0) return packs;
  const std::wstring base = folder;
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  OwnedFind search(FindFirstFileW((base + pattern).c_str(), &found));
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

}  // namespace tvrlanguage
