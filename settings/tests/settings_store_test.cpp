// The settings store against the real registry, with its key named by the shipped language packs that
// lie next to this program.
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "localisation/language_manager.h"
#include "localisation/tests/scratch_language_folder.h"
#include "settings/registry.h"
#include "settings/system_utilities.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

using settings::ReadRegistryDword;
using settings::SettingsStore;
using settings::WriteRegistryDword;

constexpr wchar_t kSettingsKey[] = L"Software\\Tavrin Security\\Perimo\\Settings";
constexpr wchar_t kShreddingKey[] = L"Software\\Tavrin Security\\Perimo\\Shredding";

void writeRaw(HKEY root, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                           nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    languages_.reset(CTVRLanguageManager::Instance());
    ASSERT_TRUE(languages_ && languages_->HasLanguages());
    store_.reset(settings::GetSettingsStore());
    ASSERT_NE(nullptr, store_);
  }

  testing_support::ScopedRegistry registry_;
  testing_support::FakePrompts prompts_;
  std::unique_ptr<CTVRLanguageManager> languages_;
  std::unique_ptr<SettingsStore> store_;
};

TEST_F(SettingsStoreTest, KeysAreNamedAfterCompanyAndProduct) {
  EXPECT_EQ(kSettingsKey, store_->KeyPath(settings::kSettingsSubKey));
  EXPECT_EQ(kShreddingKey, store_->KeyPath(settings::kShreddingSubKey));
  EXPECT_EQ(L"Perimo", store_->ProductName());
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(SettingsStoreTest, SwitchesAreOnOnlyForTheDwordOne) {
  struct Switch {
    const wchar_t* name;
    bool machine;
    bool (SettingsStore::*get)() const;
  };
  const Switch switches[] = {
      {L"HideSettings", true, &SettingsStore::GetHideSettings},
      {L"ShowFixedDrives", true, &SettingsStore::GetShowFixedDrives},
      {L"DeactivateAllXML", true, &SettingsStore::GetDeactivateAllXML},
      {L"RemoveOperationInfoInLog", true, &SettingsStore::GetRemoveOperationInfoInLog},
      {L"StartAuto", false, &SettingsStore::GetStartAuto},
      {L"ShredWarning", false, &SettingsStore::GetShredWarning},
      {L"FormatDrive", false, &SettingsStore::GetFormatDrive},
  };
  const std::uint64_t oneAsQword = 1;
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.name);
    HKEY own = s.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY other = s.machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    EXPECT_FALSE((store_.get()->*s.get)());  // missing
    for (DWORD value : {0u, 2u, 0xFFFFFFFFu}) {
      writeRaw(own, s.name, REG_DWORD, &value, sizeof value);
      EXPECT_FALSE((store_.get()->*s.get)()) << value;
    }
    writeRaw(own, s.name, REG_QWORD, &oneAsQword, sizeof oneAsQword);  // longer than 4 bytes
    EXPECT_FALSE((store_.get()->*s.get)());
    DWORD one = 1;
    writeRaw(other, s.name, REG_DWORD, &one, sizeof one);  // the other root does not count
    EXPECT_FALSE((store_.get()->*s.get)());
    writeRaw(own, s.name, REG_DWORD, &one, sizeof one);
    EXPECT_TRUE((store_.get()->*s.get)());  // read afresh: nothing is cached
  }
}

TEST_F(SettingsStoreTest, SettersStoreTheNumberForTheUser) {
  store_->SetStartAuto(1);
  store_->SetShredWarning(0);
  store_->SetFormatDrive(1);
  bool found = false;
  EXPECT_EQ(1u, ReadRegistryDword(kSettingsKey, L"StartAuto", false, &found));
  EXPECT_EQ(0u, ReadRegistryDword(kSettingsKey, L"ShredWarning", false, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(1u, ReadRegistryDword(kSettingsKey, L"FormatDrive", false));
  ReadRegistryDword(kSettingsKey, L"FormatDrive", true, &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(store_->GetStartAuto());
  EXPECT_FALSE(store_->GetShredWarning());
  EXPECT_TRUE(store_->GetFormatDrive());
  store_->SetFormatDrive(0);
  EXPECT_FALSE(store_->GetFormatDrive());
}

TEST_F(SettingsStoreTest, ShredAlgoDefaultsOnlyWhenMissing) {
  EXPECT_EQ(100, store_->GetShredAlgo());
  WriteRegistryDword(kShreddingKey, L"ShredAlgo", 0, false);
  EXPECT_EQ(0, store_->GetShredAlgo());
  WriteRegistryDword(kShreddingKey, L"ShredAlgo", 6, false);
  EXPECT_EQ(6, store_->GetShredAlgo());
  WriteRegistryDword(kShreddingKey, L"ShredAlgo", 5, true);  // the machine's value is not the user's
  EXPECT_EQ(6, store_->GetShredAlgo());
}

TEST_F(SettingsStoreTest, AccessorGivesOneStore) {
  EXPECT_EQ(store_.get(), settings::GetSettingsStore());
}

TEST(SettingsStoreWithoutLanguages, KeyPathHasEmptySegments) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, settings::kLibraryFoldersKey, 0, nullptr, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr));
  const wchar_t nowhere[] = L"C:\\no\\such\\folder";
  RegSetValueExW(key, L"TVRLanguage.dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere), sizeof nowhere);
  RegCloseKey(key);

  std::unique_ptr<CTVRLanguageManager> languages(CTVRLanguageManager::Instance());
  std::unique_ptr<SettingsStore> store(settings::GetSettingsStore());
  EXPECT_FALSE(languages->HasLanguages());
  EXPECT_EQ(L"Software\\\\\\Settings", store->KeyPath(settings::kSettingsSubKey));
  EXPECT_EQ(100, store->GetShredAlgo());
  EXPECT_FALSE(store->GetFormatDrive());
}

// The company comes from the first language, the product from the current one: a language whose
// product text differs reads every user setting from another key.
TEST(SettingsStoreLanguages, ProductSegmentFollowsTheCurrentLanguage) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  testing_support::ScratchLanguageFolder folder;
  ASSERT_TRUE(folder.addLibrary());
  ASSERT_TRUE(folder.addPack(L"english", L"A"));
  ASSERT_TRUE(folder.addPack(L"german", L"B"));
  const std::wstring englishKey = L"Software\\Company of Test English\\Product of Test English\\Settings";
  const std::wstring germanKey = L"Software\\Company of Test English\\Product of Test Deutsch\\Settings";
  WriteRegistryDword(englishKey, L"FormatDrive", 1, false);
  {
    std::unique_ptr<CTVRLanguageManager> languages(CTVRLanguageManager::Instance());
    std::unique_ptr<SettingsStore> store(settings::GetSettingsStore());
    EXPECT_EQ(englishKey, store->KeyPath(settings::kSettingsSubKey));
    EXPECT_TRUE(store->GetFormatDrive());
    languages->SetLanguage(1);
  }
  {
    std::unique_ptr<CTVRLanguageManager> languages(CTVRLanguageManager::Instance());
    std::unique_ptr<SettingsStore> store(settings::GetSettingsStore());
    EXPECT_EQ(germanKey, store->KeyPath(settings::kSettingsSubKey));
    EXPECT_FALSE(store->GetFormatDrive());
  }
  EXPECT_TRUE(prompts.messages().empty());
}

}  // namespace
