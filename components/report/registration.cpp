/*
 * Writes and removes the registry entries through which COM finds this server. EntriesFor turns
 * the DLL path into a flat table of values, and RegisterServer writes the table row by row below
 * Software\Classes of the given root. UnregisterServer works from the shorter list in
 * RegisteredKeys, which names just the top keys, and RegisterServer also calls it to roll back
 * after a failed write. ModulePath supplies the path of the module the code runs in.
 */
#include "components/report/registration.h"

#include "components/report/file_names.h"
#include "components/report/module.h"
#include "framework/unique_resource.h"

namespace report {
namespace {

constexpr wchar_t kClassName[] = L"Quorvel XML Reports component";
// The standard marshaller of automation interfaces, driven by our type library.
constexpr wchar_t kTypeLibraryMarshaller[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring ClassesPath(const std::wstring& relative) { return L"Software\\Classes\\" + relative; }

// Creates the key if it is missing and opens it otherwise, so registering again overwrites values
// in place. The size is in bytes and includes the terminator: "Both" takes (4 + 1) * 2 = 10 bytes,
// and an empty text still stores its terminator.
LONG SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  framework::unique_hkey handle;
  LONG rc = RegCreateKeyExW(root, ClassesPath(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                            handle.put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExW(handle.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LONG SetDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
  framework::unique_hkey handle;
  LONG rc = RegCreateKeyExW(root, ClassesPath(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                            handle.put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExW(handle.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// One registry value. Text rows leave out the last two fields; a row with isDword set is written
// from number, and its text is ignored.
struct Entry {
  std::wstring key;
  const wchar_t* name;  // null for the key's default value
  std::wstring text;
  bool isDword = false;
  DWORD number = 0;
};

std::vector<Entry> EntriesFor(const std::wstring& dllPath) {
  const std::wstring clsid = std::wstring(L"CLSID\\") + kClassId;
  const std::wstring appid = std::wstring(L"AppID\\") + kClassId;
  const std::wstring iface = std::wstring(L"Interface\\") + kInterfaceId;
  const std::wstring typelib = std::wstring(L"TypeLib\\") + kTypeLibraryId + L"\\1.0";
#ifdef _WIN64
  const wchar_t* platform = L"win64";
#else
  const wchar_t* platform = L"win32";
#endif
  // An indirect string that Windows resolves from the DLL's resources; the minus sign marks a
  // resource identifier, as in "@C:\x\r.dll,-100".
  const std::wstring localized = L"@" + dllPath + L",-" + std::to_wstring(kLocalizedNameResource);
  return {
      {clsid, nullptr, kClassName},
      {clsid, L"AppID", kClassId},
      {clsid, L"LocalizedString", localized},
      {clsid + L"\\InprocServer32", nullptr, dllPath},
      {clsid + L"\\InprocServer32", L"ThreadingModel", L"Both"},
      {clsid + L"\\ProgID", nullptr, kProgId},
      {clsid + L"\\VersionIndependentProgID", nullptr, kVersionIndependentProgId},
      {clsid + L"\\TypeLib", nullptr, kTypeLibraryId},
      {clsid + L"\\Version", nullptr, L"1.0"},
      // The elevation moniker creates only classes that opt in, and hosts an in-process server in the
      // system's surrogate, which the empty DllSurrogate value names.
      {clsid + L"\\Elevation", L"Enabled", L"", true, 1},
      {appid, nullptr, kClassName},
      {appid, L"DllSurrogate", L""},
      {kProgId, nullptr, kClassName},
      {std::wstring(kProgId) + L"\\CLSID", nullptr, kClassId},
      {kVersionIndependentProgId, nullptr, kClassName},
      {std::wstring(kVersionIndependentProgId) + L"\\CLSID", nullptr, kClassId},
      {std::wstring(kVersionIndependentProgId) + L"\\CurVer", nullptr, kProgId},
      {iface, nullptr, L"IReportComponent"},
      {iface + L"\\ProxyStubClsid32", nullptr, kTypeLibraryMarshaller},
      {iface + L"\\ProxyStubClsid", nullptr, kTypeLibraryMarshaller},
      {iface + L"\\TypeLib", nullptr, kTypeLibraryId},
      {iface + L"\\TypeLib", L"Version", L"1.0"},
      {typelib, nullptr, L"Quorvel XML Reports component 1.0"},
      {typelib + L"\\0\\" + platform, nullptr, dllPath},
      {typelib + L"\\FLAGS", nullptr, L"0"},
      {typelib + L"\\HELPDIR", nullptr, std::wstring(FolderOf(dllPath))},
  };
}

}  // namespace

// Subkeys are left out because the removal takes whole trees. A row in EntriesFor under a new top
// key needs its key here too, or unregistering and the rollback would leave it behind.
std::vector<std::wstring> RegisteredKeys() {
  return {std::wstring(L"CLSID\\") + kClassId,
          std::wstring(L"AppID\\") + kClassId,
          kProgId,
          kVersionIndependentProgId,
          std::wstring(L"Interface\\") + kInterfaceId,
          std::wstring(L"TypeLib\\") + kTypeLibraryId};
}

HRESULT RegisterServer(HKEY root, const std::wstring& dllPath) {
  for (const Entry& entry : EntriesFor(dllPath)) {
    LONG rc = entry.isDword ? SetDword(root, entry.key, entry.name, entry.number)
                            : SetString(root, entry.key, entry.name, entry.text);
    if (rc != ERROR_SUCCESS) {
      // Half a registration is worse than none: a client would find the class but not its parts.
      UnregisterServer(root);
      return HRESULT_FROM_WIN32(rc);
    }
  }
  return S_OK;
}

// Carries on after a failure so that one locked key doesn't keep the others in place; the last
// failure is the one returned. A key that is already gone doesn't count, so unregistering twice
// still gives S_OK.
HRESULT UnregisterServer(HKEY root) {
  LONG worst = ERROR_SUCCESS;
  for (const std::wstring& key : RegisteredKeys()) {
    LONG rc = RegDeleteTreeW(root, ClassesPath(key).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) worst = rc;
  }
  return HRESULT_FROM_WIN32(worst);
}

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // When the buffer is too small the call cuts the path and returns the buffer size, so only a
    // smaller length proves that the path fitted. The buffer then grows from 260 to 520 characters
    // and so on. A failed call gives an empty path.
    DWORD length = GetModuleFileNameW(ThisModule(), path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace report
