// Stands in for a release's installer in the updater's tests. It carries a tag at its end (appended by
// make_test_feeds.py, one per feed) and, when started, appends that tag and its own path to the file
// named by PERIMO_TEST_INSTALLER_MARKER, so a test sees exactly which installers ran, and from where.
#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr char kTagPrefix[] = "PERIMO-TEST-TAG:";
constexpr std::size_t kTagLength = 24;

std::string ownTag(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "unreadable";
  std::vector<char> bytes(GetFileSize(file, nullptr));
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  std::string content(bytes.data(), read);
  std::size_t at = content.rfind(kTagPrefix);
  if (at == std::string::npos) return "untagged";
  std::string tag = content.substr(at + sizeof kTagPrefix - 1, kTagLength);
  while (!tag.empty() && tag.back() == ' ') tag.pop_back();
  return tag;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t marker[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"PERIMO_TEST_INSTALLER_MARKER", marker, MAX_PATH)) return 1;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  char selfUtf8[MAX_PATH * 3] = {};
  WideCharToMultiByte(CP_UTF8, 0, self, -1, selfUtf8, sizeof selfUtf8, nullptr, nullptr);
  std::string line = ownTag(self) + "|" + selfUtf8 + "\n";

  // Several installers may finish at once: retry while another holds the marker.
  for (int attempt = 0; attempt < 200; ++attempt) {
    HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      CloseHandle(file);
      return 0;
    }
    Sleep(10);
  }
  return 2;
}
