// The package's own actions, which Windows Installer's tables cannot express. Deferred actions get
// their data through the property of their own name (CustomActionData), set by the package before
// the script runs; each tells the installer's log what it did.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "setup/msi/folder_rights.h"
#include "setup/msi/start_menu_link.h"

namespace {

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  DWORD length = 0;
  wchar_t none[1] = L"";
  if (::MsiGetPropertyW(install, name, none, &length) != ERROR_MORE_DATA) return {};
  std::vector<wchar_t> text(length + 1, L'\0');
  length = static_cast<DWORD>(text.size());
  if (::MsiGetPropertyW(install, name, text.data(), &length) != ERROR_SUCCESS) return {};
  return std::wstring(text.data(), length);
}

void Log(MSIHANDLE install, const std::wstring& line) {
  PMSIHANDLE record = ::MsiCreateRecord(1);
  ::MsiRecordSetStringW(record, 0, line.c_str());
  ::MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

// A message the installer shows (and logs) before the installation stops.
void Refuse(MSIHANDLE install, const std::wstring& text) {
  PMSIHANDLE record = ::MsiCreateRecord(1);
  ::MsiRecordSetStringW(record, 0, text.c_str());
  ::MsiProcessMessage(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
}

std::wstring Hex(unsigned long value) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", value);
  return text;
}

// Perimo.lnk in the Start menu of all users, whatever the installer's own folder properties say.
std::wstring StartMenuLink() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  return std::wstring(folder) + L"\\Perimo.lnk";
}

}  // namespace

// INSTALLFOLDER: INSTALLDIR without its trailing backslash, the form in which the setup program
// records the folder. A drive's or a share's root is refused: the folder's rights would be set on
// everything on it.
extern "C" __declspec(dllexport) UINT __stdcall SetInstallFolder(MSIHANDLE install) {
  std::wstring folder = Property(install, L"INSTALLDIR");
  if (folder.empty() || ::PathIsRootW(folder.c_str())) {
    Refuse(install,
           L"Perimo cannot be installed into \"" + folder +
               L"\". Choose a folder of its own with INSTALLDIR, for example INSTALLDIR=\"D:\\Tools\\Perimo\".");
    return ERROR_INSTALL_FAILURE;
  }
  if (folder.back() == L'\\') folder.pop_back();
  return ::MsiSetPropertyW(install, L"INSTALLFOLDER", folder.c_str()) == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                                       : ERROR_INSTALL_FAILURE;
}

// An unprotected folder would let any user replace a library of a program that runs elevated: the
// installation stops rather than go on without.
extern "C" __declspec(dllexport) UINT __stdcall ProtectInstallFolder(MSIHANDLE install) {
  const std::wstring folder = Property(install, L"CustomActionData");
  const DWORD error = folder.empty() ? ERROR_INVALID_PARAMETER : msi_actions::ProtectFolder(folder);
  Log(install, L"ProtectInstallFolder: " + folder + L" " + msi_actions::kInstallFolderRights + L": " +
                   (error == ERROR_SUCCESS ? std::wstring(L"done") : L"failed with " + Hex(error)));
  return error == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// The data: the installation folder.
extern "C" __declspec(dllexport) UINT __stdcall CreateStartMenuLink(MSIHANDLE install) {
  const std::wstring folder = Property(install, L"CustomActionData");
  const std::wstring link = StartMenuLink();
  if (folder.empty() || link.empty()) {
    Log(install, L"CreateStartMenuLink: no folder given, or no Start menu folder");
    return ERROR_INSTALL_FAILURE;
  }
  const HRESULT hr = msi_actions::CreateProgramLink(link, folder);
  Log(install,
      L"CreateStartMenuLink: " + link + L": " + (SUCCEEDED(hr) ? std::wstring(L"done") : L"failed with " + Hex(hr)));
  return SUCCEEDED(hr) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// The data: the installation folder.
extern "C" __declspec(dllexport) UINT __stdcall RemoveStartMenuLink(MSIHANDLE install) {
  const std::wstring folder = Property(install, L"CustomActionData");
  const std::wstring link = StartMenuLink();
  if (folder.empty() || link.empty()) return ERROR_SUCCESS;
  const bool removed = msi_actions::RemoveProgramLink(link, folder);
  Log(install, L"RemoveStartMenuLink: " + link + (removed ? L": gone" : L": kept, it starts another installation"));
  return ERROR_SUCCESS;
}

// The data: "<installation folder>|<the company's folder in Program Files>". The company's folder goes
// when the installation lay in it and it is empty now (RemoveDirectoryW removes only empty folders).
extern "C" __declspec(dllexport) UINT __stdcall RemoveCompanyFolder(MSIHANDLE install) {
  const std::wstring data = Property(install, L"CustomActionData");
  const size_t bar = data.find(L'|');
  if (bar == std::wstring::npos) return ERROR_SUCCESS;
  const std::wstring folder = data.substr(0, bar);
  std::wstring company = data.substr(bar + 1);
  if (company.size() > 3 && company.back() == L'\\') company.pop_back();
  const size_t last = folder.find_last_of(L'\\');
  if (company.empty() || last == std::wstring::npos || _wcsicmp(folder.substr(0, last).c_str(), company.c_str()) != 0) {
    return ERROR_SUCCESS;
  }
  const bool removed = ::RemoveDirectoryW(company.c_str()) != FALSE;
  Log(install, L"RemoveCompanyFolder: " + company + (removed ? L": gone" : L": kept"));
  return ERROR_SUCCESS;
}
