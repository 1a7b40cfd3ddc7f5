#include "ui/dialogs/info/component_versions.h"

#include <windows.h>

#include <oleauto.h>

#include "framework/com_ptr.h"
#include "localisation/language_manager.h"
#include "reports/report_component_interface.h"
#include "settings/system_utilities.h"

namespace ui {
namespace {

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only for a file that is there: the version reader tells the operator about a file it cannot read.
std::wstring VersionOfFile(const std::wstring& path) {
  settings::SystemUtilities* utilities = settings::GetSystemUtilities();
  if (!utilities || path.empty() || !FileExists(path)) return {};
  return utilities->GetFileVersionText(path);
}

}  // namespace

std::wstring LibraryVersion(const std::wstring& libraryFileName) {
  settings::SystemUtilities* utilities = settings::GetSystemUtilities();
  if (!utilities) return {};
  std::wstring path = utilities->GetLibraryPath(libraryFileName);
  // A bare name is loaded from the program's folder (the program's library search).
  if (path.find(L'\\') == std::wstring::npos) path = utilities->GetModulePath(false) + path;
  return VersionOfFile(path);
}

std::wstring LanguagePackVersion(CTVRLanguageManager& languages) {
  // Every pack holds the header picture; the module that answers for it is the current pack.
  const std::optional<PackPicture> picture = languages.FindPicture(L"settings_top");
  if (!picture || !picture->module) return {};
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(picture->module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return VersionOfFile(path);
}

std::wstring ReportComponentVersion() {
  framework::ComApartment com(COINIT_APARTMENTTHREADED);  // the window's thread has joined one already
  framework::com_ptr<reports::IReportComponent> component;
  if (FAILED(::CoCreateInstance(reports::kReportComponentClassId, nullptr, CLSCTX_INPROC_SERVER,
                                reports::kReportComponentInterfaceId, component.put_void()))) {
    return {};
  }
  BSTR version = nullptr;
  std::wstring text;
  if (SUCCEEDED(component->GetComponentVersion(&version)) && version) text.assign(version, ::SysStringLen(version));
  ::SysFreeString(version);
  return text;
}

}  // namespace ui
