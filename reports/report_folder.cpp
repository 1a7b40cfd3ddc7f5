#include "reports/report_folder.h"

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <atomic>
#include <optional>
#include <vector>

#include "framework/trace.h"
#include "framework/unique_resource.h"
#include "localisation/language_manager.h"
#include "platform/operator_prompts.h"
#include "reports/report_naming.h"
#include "settings/settings_store.h"

namespace reports {
namespace {

std::atomic<bool> g_folderNoticeGiven{false};

std::wstring LanguageText(const wchar_t* key) {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  return languages ? languages->GetText(key) : std::wstring();
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsFolder(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(ExtendedLengthPath(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The SID of the user this process runs as, as text; empty when it cannot be had.
std::wstring CurrentUserSid() {
  framework::unique_handle token;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  token.reset(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size ? size : 1);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// Creates the report folder itself with the protected access list; without a user's SID or a
// descriptor, with the inherited one (and traced), since a report folder is better than none.
bool CreateReportFolderLevel(const std::wstring& level) {
  const std::wstring sid = CurrentUserSid();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (sid.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(ReportFolderAccess(sid).c_str(),
                                                                           SDDL_REVISION_1, &descriptor, nullptr)) {
    framework::Trace(L"Report folder %ls: no protected access list (%lu)", level.c_str(), GetLastError());
    return CreateDirectoryW(ExtendedLengthPath(level).c_str(), nullptr) != FALSE;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool created = CreateDirectoryW(ExtendedLengthPath(level).c_str(), &attributes) != FALSE;
  LocalFree(descriptor);
  return created;
}

std::wstring DefaultFolder() {
  std::wstring folder;
  wchar_t appData[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) folder = appData;
  if (!folder.empty()) {
    folder += L"\\" + LanguageText(L"company_ntv") + L"\\" + LanguageText(L"product_name") + L"\\Logs\\";
  }
  return folder;
}

std::wstring WithBackslash(std::wstring folder) {
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Tells the operator once per run that the administrator's folder is not used, and which one is.
void TellFolderOnce(const std::wstring& rejected, const std::wstring& used) {
  if (g_folderNoticeGiven.exchange(true)) return;
  const std::wstring shown = rejected.empty() ? L"\"\"" : rejected;
  platform::Prompts().ShowMessage(nullptr, LanguageText(L"report_folder_not_usable") + L"\n\n" + shown + L"\n" + used,
                                  LanguageText(L"product_name"), MB_OK | MB_ICONWARNING);
}

}  // namespace

std::wstring ReportFolderAccess(const std::wstring& userSid) {
  // P: not inherited from above. OICI: the reports and folders inside get the same entries.
  // FA: full control; 0x1301bf: modify (read, write, run, delete); 0x1200a9: read and list.
  return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;" + userSid + L")(A;OICI;0x1200a9;;;BU)";
}

bool IsAbsoluteFolder(const std::wstring& folder) {
  std::wstring_view path(folder);
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) path.remove_prefix(4);
  if (path.rfind(L"UNC\\", 0) == 0) return path.size() > 4 && !IsSeparator(path[4]);
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                     path[1] == L':' && IsSeparator(path[2]);
  const bool share = path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
  return drive || share;
}

void CreateFolderLevels(const std::wstring& folder) {
  // Leading backslashes belong to every level: "\\server\share\Logs" is not "server\share\Logs" in the
  // current folder.
  std::size_t at = folder.find_first_not_of(L'\\');
  if (at == std::wstring::npos) return;
  std::size_t last = folder.find_last_not_of(L'\\');
  for (;;) {
    std::size_t end = folder.find(L'\\', at);
    if (end == std::wstring::npos || end > last) end = last + 1;
    const std::wstring level = folder.substr(0, end);
    if (end == last + 1) {
      if (!IsFolder(level)) CreateReportFolderLevel(level);
      return;
    }
    CreateDirectoryW(ExtendedLengthPath(level).c_str(), nullptr);
    at = folder.find_first_not_of(L'\\', end);
    if (at == std::wstring::npos || at > last) return;
  }
}

std::wstring GetReportFolder() {
  settings::SettingsStore* store = settings::GetSettingsStore();
  const std::optional<std::wstring> logPath = store ? store->GetLogPath() : std::nullopt;
  if (logPath) {
    if (IsAbsoluteFolder(*logPath)) {
      const std::wstring folder = WithBackslash(*logPath);
      CreateFolderLevels(folder);
      if (IsFolder(folder)) return folder;
      framework::Trace(L"Report folder %ls cannot be made (%lu); the default folder is used", folder.c_str(),
                       GetLastError());
    } else {
      // An empty one would be the current drive's root, a relative one a folder below whatever folder
      // the program was started in.
      framework::Trace(L"Report folder \"%ls\" is not absolute; the default folder is used", logPath->c_str());
    }
  }
  const std::wstring folder = WithBackslash(DefaultFolder());
  CreateFolderLevels(folder);
  if (logPath) TellFolderOnce(*logPath, folder);
  return folder;
}

void ForgetReportFolderNoticeForTesting() { g_folderNoticeGiven = false; }

}  // namespace reports
