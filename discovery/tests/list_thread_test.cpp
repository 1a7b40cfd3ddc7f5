// What a list thread takes on at its construction: the engine library by its registered folder (or
// its bare name), the operator told when it or its open function is missing, and the listing switch.
#include "discovery/list_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/registry.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

std::wstring programFolder() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  return folder.substr(0, folder.rfind(L'\\'));
}

void registerEngineFolder(const std::wstring& folder) {
  ASSERT_EQ(ERROR_SUCCESS, [&] {
    HKEY key = nullptr;
    LONG result = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, settings::kLibraryFoldersKey, 0, nullptr, 0,
                                    KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    result = ::RegSetValueExW(key, L"TVRVelmorad.dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                              static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return result;
  }());
}

class ListThreadTest : public ::testing::Test {
 protected:
  std::unique_ptr<CTVRListThread> construct(BYTE show = 0) {
    return std::make_unique<CTVRListThread>(nullptr, nullptr, &table, show);
  }
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  discovery::DriveTable table;
};

TEST_F(ListThreadTest, EngineFoundByBareNameOrByAFolderEndingInABackslash) {
  // No folder registered: the bare name, from the program's folder.
  EXPECT_TRUE(construct()->HasEngineOpenFunction());
  registerEngineFolder(programFolder() + L"\\");
  EXPECT_TRUE(construct()->HasEngineOpenFunction());
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(ListThreadTest, MissingEngineIsReportedByEveryNewThread) {
  registerEngineFolder(programFolder() + L"\\no such folder");
  EXPECT_FALSE(construct()->HasEngineOpenFunction());
  EXPECT_FALSE(construct()->HasEngineOpenFunction());
  const auto messages = prompts.messages();
  ASSERT_EQ(2u, messages.size());
  for (const auto& message : messages) {
    EXPECT_EQ(L"Could not locate necessary dll 'TVRVelmorad.dll'", message.text);
    EXPECT_TRUE(message.flags & MB_ICONERROR);
  }
}

TEST_F(ListThreadTest, FixedDrivesFromTheSettingUnlessForced) {
  EXPECT_FALSE(construct(0)->ShowsFixedDrives());
  EXPECT_TRUE(construct(1)->ShowsFixedDrives());
  const std::wstring key = settings::GetSettingsStore()->KeyPath(settings::kSettingsSubKey);
  ASSERT_EQ(ERROR_SUCCESS, settings::WriteRegistryDword(key, L"ShowFixedDrives", 2, true));
  EXPECT_FALSE(construct(0)->ShowsFixedDrives()) << "only 1 switches it on";
  ASSERT_EQ(ERROR_SUCCESS, settings::WriteRegistryDword(key, L"ShowFixedDrives", 1, true));
  EXPECT_TRUE(construct(0)->ShowsFixedDrives());
}

}  // namespace
