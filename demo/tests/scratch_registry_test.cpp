// The demo's scratch registry against Wine's real one: a name no later demo gets, and the keys of demos
// that were killed removed at the next start.
#include "demo/scratch_registry.h"

#include <gtest/gtest.h>

#include "framework/text_format.h"

namespace {

using demo::kDemoRegistryRoot;

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

void MakeKeyWithSetting(const std::wstring& name) {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(kDemoRegistryRoot) + L"\\" + name + L"\\HKLM\\Software";
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const wchar_t folder[] = L"C:\\elsewhere";
  RegSetValueExW(key, L"LogPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder);
  RegCloseKey(key);
}

unsigned long long OwnStartTime() {
  FILETIME created{}, exited{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

TEST(ScratchRegistry, KeysOfDemosThatNoLongerRunAreRemovedAndNoNameIsReused) {
  const unsigned long self = GetCurrentProcessId();
  // A demo killed long ago with this very process id (the old naming, and the new one with another
  // start time), one whose process is gone, and one that still runs (this process).
  const std::wstring oldNaming = std::to_wstring(self);
  const std::wstring sameIdEarlier = framework::FormatText(L"%lu-%016llx-%016llx", self, OwnStartTime() - 1, 7ull);
  const std::wstring gone = framework::FormatText(L"%lu-%016llx-%016llx", 0xFFFFFFF0ul, 1ull, 8ull);
  const std::wstring running = framework::FormatText(L"%lu-%016llx-%016llx", self, OwnStartTime(), 9ull);
  for (const std::wstring& name : {oldNaming, sameIdEarlier, gone, running}) MakeKeyWithSetting(name);
  EXPECT_TRUE(demo::ScratchKeyOwnerRuns(running));
  EXPECT_FALSE(demo::ScratchKeyOwnerRuns(sameIdEarlier));

  std::wstring first;
  {
    demo::ScratchRegistry registry;
    ASSERT_TRUE(registry);
    first = registry.KeyPath();
    // The redirected machine hive starts empty: no setting of an earlier demo.
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &software) == ERROR_SUCCESS) {
      EXPECT_NE(ERROR_SUCCESS, RegQueryValueExW(software, L"LogPath", nullptr, nullptr, nullptr, nullptr));
      RegCloseKey(software);
    }
  }
  // Looked at in the real hive, once the redirection has ended.
  EXPECT_FALSE(KeyExists(first)) << "removed at the end";
  for (const std::wstring& name : {oldNaming, sameIdEarlier, gone}) {
    EXPECT_FALSE(KeyExists(std::wstring(kDemoRegistryRoot) + L"\\" + name))
        << "stale key left: " << std::string(name.begin(), name.end());
  }
  EXPECT_TRUE(KeyExists(std::wstring(kDemoRegistryRoot) + L"\\" + running)) << "a running demo's key is kept";
  EXPECT_NE(std::wstring(kDemoRegistryRoot) + L"\\" + oldNaming, first);
  {
    demo::ScratchRegistry again;  // the same process id: still another key
    ASSERT_TRUE(again);
    EXPECT_NE(first, again.KeyPath());
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kDemoRegistryRoot) + L"\\" + running).c_str());
}

}  // namespace
