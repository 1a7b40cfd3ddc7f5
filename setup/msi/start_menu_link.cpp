/*
 * Creates a shell link through the shell's COM objects, then sets one flag in the saved file; the
 * reverse operation deletes the link unless its stored target is another program. Creation has a
 * fixed order: the shell saves the link first, and only then is the file reopened and changed in
 * place. Both directions build the program's path with ProgramIn, so removal recognises what
 * creation wrote.
 */
#include "setup/msi/start_menu_link.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

#include "framework/com_ptr.h"
#include "framework/unique_resource.h"

namespace msi_actions {
namespace {

constexpr DWORD kShellLinkHeaderSize = 0x4C;
constexpr LONG kLinkFlagsOffset = 0x14;

std::wstring ProgramIn(const std::wstring& folder) { return folder + L"\\Perimo.exe"; }

// The data flags are the 32-bit field at offset 0x14 of a shell link. They are set in the file itself:
// not every shell keeps the flag it was given through IShellLinkDataList when it saves the link.
HRESULT MarkRunAsAdministrator(const std::wstring& link) {
  framework::unique_hfile file(::CreateFileW(link.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return HRESULT_FROM_WIN32(::GetLastError());
  // Six DWORDs cover bytes 0 to 23, so the flags are the last one read: 0x14 / 4 = index 5.
  DWORD header[6] = {};
  DWORD read = 0;
  if (!::ReadFile(file.get(), header, sizeof header, &read, nullptr)) return HRESULT_FROM_WIN32(::GetLastError());
  if (read != sizeof header || header[0] != kShellLinkHeaderSize) return E_UNEXPECTED;
  DWORD flags = header[kLinkFlagsOffset / sizeof(DWORD)] | kRunAsAdministrator;
  DWORD written = 0;
  // The read left the file position at 24. It has to go back to 20, or the write would land on the
  // field after the flags.
  if (::SetFilePointer(file.get(), kLinkFlagsOffset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !::WriteFile(file.get(), &flags, sizeof flags, &written, nullptr) || written != sizeof flags) {
    return HRESULT_FROM_WIN32(::GetLastError());
  }
  return S_OK;
}

}  // namespace

HRESULT CreateProgramLink(const std::wstring& link, const std::wstring& folder) {
  // Declared before the interface pointers, so they are released before the apartment ends, on the
  // early returns too.
  framework::ComApartment apartment(COINIT_APARTMENTTHREADED);
  framework::com_ptr<IShellLinkW> shellLink;
  HRESULT hr =
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.put_void());
  if (FAILED(hr)) return hr;
  const std::wstring program = ProgramIn(folder);
  if (FAILED(hr = shellLink->SetPath(program.c_str()))) return hr;
  if (FAILED(hr = shellLink->SetWorkingDirectory(folder.c_str()))) return hr;
  if (FAILED(hr = shellLink->SetIconLocation(program.c_str(), 0))) return hr;
  if (FAILED(hr = shellLink->SetDescription(kLinkDescription))) return hr;
  if (FAILED(hr = shellLink->SetShowCmd(SW_SHOWNORMAL))) return hr;
  framework::com_ptr<IPersistFile> file;
  if (FAILED(hr = shellLink->QueryInterface(IID_IPersistFile, file.put_void()))) return hr;
  if (FAILED(hr = file->Save(link.c_str(), TRUE))) return hr;
  // Both interfaces are let go before the file is reopened: MarkRunAsAdministrator opens it with
  // share mode 0, which fails while another handle to it is open.
  file.reset();
  shellLink.reset();
  return MarkRunAsAdministrator(link);
}

bool RemoveProgramLink(const std::wstring& link, const std::wstring& folder) {
  // A link that is already absent counts as removed, so a repeated removal succeeds.
  if (::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  {
    framework::ComApartment apartment(COINIT_APARTMENTTHREADED);
    framework::com_ptr<IShellLinkW> shellLink;
    framework::com_ptr<IPersistFile> file;
    wchar_t target[MAX_PATH] = {};
    // Only a target that was read and differs, ignoring case, keeps the link. When a step fails,
    // the condition is false and control goes on to the deletion.
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     shellLink.put_void())) &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, file.put_void())) &&
        SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
        SUCCEEDED(shellLink->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        _wcsicmp(target, ProgramIn(folder).c_str()) != 0) {
      return false;
    }
  }
  return ::DeleteFileW(link.c_str()) != FALSE;
}

}  // namespace msi_actions
