// The language manager with the real TVRLanguage.dll and real packs, loaded from a scratch folder that
// the (scratch) registry names as the language library's folder.
#include "localisation/language_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "localisation/tests/scratch_language_folder.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

// Stands alone when a library or pack is not loaded; a missing export's name follows it in
// parentheses, so tests append that part themselves.
const std::wstring kMissingLibrary = L"Could not locate necessary dll 'TVRLanguage.dll'";

std::wstring binFolder() { return settings::SystemUtilities().GetModulePath(false); }

// Each test gets its own scratch registry, recorded prompts and folder, but no manager until it
// calls start(). The library and packs must be in the folder by then, because the language table
// is built at the start and stays as it is.
class LanguageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { makeFolder(); }
  void TearDown() override { removeFolder(); }

  void makeFolder() { folder_ = std::make_unique<testing_support::ScratchLanguageFolder>(); }
  // Also called in the middle of a test to begin again with an empty folder. The registry and the
  // recorded messages stay.
  void removeFolder() {
    manager_.reset();  // unloads the packs, so their files can go
    folder_.reset();
  }
  const std::wstring& folder() const { return folder_->path(); }

  // A failed ASSERT in these helpers ends only the helper: the failure is recorded, but the test
  // body runs on.
  void addLibrary() { ASSERT_TRUE(folder_->addLibrary()); }
  void addPack(const std::wstring& testPack, const std::wstring& suffix) {
    ASSERT_TRUE(folder_->addPack(testPack, suffix));
  }
  void copy(const std::wstring& source, const std::wstring& name) { ASSERT_TRUE(folder_->copy(source, name)); }
  void storePreference(const wchar_t* code) { ASSERT_TRUE(folder_->storePreference(code)); }

  // Needs manager_ to be empty. Instance() runs before reset() deletes the old manager, and while
  // one lives it returns that same object, which reset() would then delete, leaving manager_
  // dangling.
  CTVRLanguageManager& start() {
    manager_.reset(CTVRLanguageManager::Instance());
    return *manager_;
  }

  std::vector<std::wstring> messageTexts() const {
    std::vector<std::wstring> texts;
    for (const auto& message : prompts_.messages()) texts.push_back(message.text);
    return texts;
  }

  // Declared first so that it is destroyed last: the folder needs the scratch registry for its
  // whole life, and the manager must go before the folder whose files it has loaded.
  testing_support::ScopedRegistry registry_;
  testing_support::FakePrompts prompts_;
  std::unique_ptr<testing_support::ScratchLanguageFolder> folder_;
  std::unique_ptr<CTVRLanguageManager> manager_;
};

TEST_F(LanguageManagerTest, CurrentLanguageFollowsThePreference) {
  struct Case {
    const char* what;
    std::vector<std::wstring> packs;  // in file name order
    const wchar_t* preference;        // none: nothing stored
    const wchar_t* greeting;
  };
  // All cases share one registry_, which removeFolder() leaves alone, so a preference stored by
  // one case would still be there for the next. That is why the case without a preference has to
  // lead.
  const Case cases[] = {
      // First, while the user has never stored a preference.
      {"nothing stored gives the fallback", {L"german", L"neutral", L"english"}, nullptr, L"Neutral hello"},
      {"code in another case", {L"english", L"german"}, L"deu", L"Hallo"},
      {"unknown code gives the fallback", {L"german", L"english", L"neutral"}, L"FRA", L"Neutral hello"},
      {"no fallback gives entry 0", {L"german", L"english"}, L"FRA", L"Hallo"},
      {"two entries of the code: the later one", {L"english", L"german", L"english_again"}, L"ENU", L"Hello again"},
      {"two fallbacks: the later one", {L"neutral", L"english", L"neutral"}, L"", L"Neutral hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old folder goes before the new one is made; the new one has another path, which its
    // constructor writes to the registry.
    removeFolder();
    makeFolder();
    addLibrary();
    // The position serves as the file name suffix, so packs {german, english} become ..._0.dll and
    // ..._1.dll and get table entries 0 and 1.
    for (std::size_t i = 0; i < c.packs.size(); ++i) addPack(c.packs[i], std::to_wstring(i));
    // This loads the library from the folder, so it has to follow addLibrary(), and it has to
    // precede start(), where the current language is chosen.
    if (c.preference) storePreference(c.preference);
    CTVRLanguageManager& manager = start();
    ASSERT_TRUE(manager.HasLanguages());
    EXPECT_EQ(static_cast<int>(c.packs.size()), manager.LanguageCount());
    EXPECT_EQ(c.greeting, manager.GetText(L"greeting"));
    EXPECT_TRUE(prompts_.messages().empty());
  }
}

TEST_F(LanguageManagerTest, TextsByIndexAndMissingKeys) {
  addLibrary();
  addPack(L"english", L"A");
  addPack(L"german", L"B");
  CTVRLanguageManager& manager = start();
  EXPECT_EQ(L"Hello", manager.GetString(0, L"greeting"));
  EXPECT_EQ(L"Hallo", manager.GetString(1, L"greeting"));
  EXPECT_EQ(L"Hello", manager.GetString(2, L"greeting"));  // beyond the table: entry 0
  // A negative index falls back to entry 0 as well.
  EXPECT_EQ(L"Hello", manager.GetString(-5, L"greeting"));
  EXPECT_EQ(L"", manager.GetText(L"no_such_key"));
  EXPECT_EQ(L"", manager.GetText(L""));

  // A numbered list ends at the first key the pack lacks.
  int listed = 0;
  while (!manager.GetText(L"shred_algo_short_" + std::to_wstring(listed)).empty()) ++listed;
  // The very first key, shred_algo_short_0, already gives an empty text, so the loop never counts.
  EXPECT_EQ(0, listed);
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(LanguageManagerTest, NewLanguageOnlyFromTheNextStart) {
  addLibrary();
  addPack(L"english", L"A");
  addPack(L"german", L"B");
  CTVRLanguageManager& first = start();
  ASSERT_EQ(0, first.GetCurrentIndex());
  // True means the choice was taken for later; the running manager keeps its index and its texts.
  EXPECT_TRUE(first.SetLanguage(1));
  EXPECT_EQ(0, first.GetCurrentIndex());
  EXPECT_EQ(L"Hello", first.GetText(L"greeting"));

  // Without this, Instance() would return the living manager and no new start would take place.
  manager_.reset();
  CTVRLanguageManager& second = start();
  EXPECT_EQ(1, second.GetCurrentIndex());
  EXPECT_EQ(L"Hallo", second.GetText(L"greeting"));
}

TEST_F(LanguageManagerTest, OnlyPacksOfTheProgramsMajorVersionThatNameThemselves) {
  addLibrary();
  addPack(L"old_major", L"A");
  copy(binFolder() + L"TVRLanguage.dll", L"TVRLanguageKortel_B.dll");  // matches the pattern, is no pack
  addPack(L"german", L"C");
  CTVRLanguageManager& manager = start();
  // Of three matching files only the last is accepted, so german gets entry 0: indexes count
  // accepted packs, not files.
  EXPECT_EQ(1, manager.LanguageCount());
  EXPECT_EQ(L"Hallo", manager.GetString(0, L"greeting"));

  addPack(L"english", L"D");  // counted afresh on every call
  // The folder now holds two acceptable packs, german and english, while the table built at the
  // start still has one entry.
  EXPECT_EQ(2, manager.CountLanguageFiles());
  EXPECT_EQ(1, manager.LanguageCount());
}

TEST_F(LanguageManagerTest, WithoutTheLibraryEveryTextIsEmpty) {
  // The pack is there, yet the file count below is 0: without the library no pack is found.
  addPack(L"english", L"A");
  CTVRLanguageManager& manager = start();
  EXPECT_EQ(std::vector<std::wstring>{kMissingLibrary}, messageTexts());
  EXPECT_EQ(MB_ICONERROR, prompts_.messages()[0].flags & MB_ICONMASK);
  EXPECT_FALSE(manager.HasLanguages());
  EXPECT_EQ(0, manager.CountLanguageFiles());
  EXPECT_EQ(L"", manager.GetText(L"greeting"));
  EXPECT_EQ(0, manager.GetCurrentIndex());
  // Choosing a language reports success even with no library to store it.
  EXPECT_TRUE(manager.SetLanguage(0));
}

TEST_F(LanguageManagerTest, LibraryWithoutItsExportsIsUnloaded) {
  // A test pack under the library's name loads as a DLL but lacks the library's exports; the
  // message names GetAmountLanguages.
  copy(binFolder() + L"test_packs\\test_pack_english.dll", L"TVRLanguage.dll");
  addPack(L"english", L"A");
  CTVRLanguageManager& manager = start();
  EXPECT_EQ(std::vector<std::wstring>{kMissingLibrary + L" (GetAmountLanguages)"}, messageTexts());
  EXPECT_FALSE(manager.HasLanguages());
  EXPECT_EQ(0, manager.CountLanguageFiles());
}

TEST_F(LanguageManagerTest, NoPacksNamesTheLibraryPath) {
  addLibrary();
  CTVRLanguageManager& manager = start();
  auto messages = prompts_.messages();
  ASSERT_EQ(1u, messages.size());
  // folder() ends with a backslash, so the file name can follow directly.
  EXPECT_EQ(L"No language files were found! Please reinstall your product.\r\n(" + folder() + L"TVRLanguage.dll)",
            messages[0].text);
  EXPECT_EQ(L"Resource not found", messages[0].caption);
  EXPECT_EQ(MB_ICONERROR, messages[0].flags & MB_ICONMASK);
  EXPECT_FALSE(manager.HasLanguages());
  EXPECT_EQ(L"", manager.GetText(L"product_name"));
}

TEST_F(LanguageManagerTest, PackWithoutPictureExportStopsLoadingTheRest) {
  addLibrary();
  addPack(L"no_pictures", L"A");
  addPack(L"english", L"B");
  CTVRLanguageManager& manager = start();
  EXPECT_EQ(std::vector<std::wstring>{kMissingLibrary + L" (GetBitmapId)"}, messageTexts());
  // Both packs stay in the table, although loading stopped at the first. Entry 1 therefore exists
  // but has no loaded module.
  ASSERT_EQ(2, manager.LanguageCount());
  EXPECT_EQ(L"Ciao", manager.GetString(0, L"greeting"));  // its texts still answer

  EXPECT_FALSE(manager.FindPicture(L"top", 0));
  // Entry 0 is loaded and only lacks the export, so the message names the export; entry 1 is not
  // loaded at all, which gives the missing-library text instead.
  EXPECT_EQ(L"Could not locate image in dll. (GetBitmapId)", messageTexts().back());
  EXPECT_FALSE(manager.LoadBitmap(L"info_bkg", 1));
  EXPECT_EQ(kMissingLibrary, messageTexts().back());
  EXPECT_FALSE(manager.FindPicture(L"top", 1));
  EXPECT_EQ(kMissingLibrary, messageTexts().back());
}

// A pack that cannot answer is reported once, by the first lookup of any thread; every later lookup
// quietly gives an empty text.
TEST_F(LanguageManagerTest, APackThatCannotAnswerIsReportedOnce) {
  addLibrary();
  addPack(L"no_pictures", L"A");
  addPack(L"english", L"B");  // never loaded: the pack before it stopped the loading
  CTVRLanguageManager& manager = start();
  // Starting has already reported the missing GetBitmapId export, so the lookups are measured
  // against this count.
  const std::size_t atStart = prompts_.messages().size();
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Counts the texts that are not empty; the 200 lookups of the four threads should add
      // nothing.
      for (int i = 0; i < 50; ++i) answered += manager.GetString(1, L"greeting").empty() ? 0 : 1;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, answered.load());
  // Choosing the unloaded pack succeeds and adds no message of its own.
  EXPECT_TRUE(manager.SetLanguage(1));
  auto messages = messageTexts();
  ASSERT_EQ(atStart + 1, messages.size());
  EXPECT_EQ(L"Could not locate necessary dll " + folder() + L"TVRLanguageKortel_B.dll", messages.back());
  EXPECT_EQ(L"Ciao", manager.GetString(0, L"greeting"));
  EXPECT_EQ(atStart + 1, prompts_.messages().size());
}

TEST_F(LanguageManagerTest, PicturesAndBitmapsOfThePacks) {
  addLibrary();
  copy(binFolder() + L"TVRLanguageKortel_ENU.dll", L"TVRLanguageKortel_ENU.dll");
  CTVRLanguageManager& manager = start();
  ASSERT_EQ(1, manager.LanguageCount());
  const std::optional<PackPicture> picture = manager.FindPicture(L"insert_usb");
  ASSERT_TRUE(picture);
  // The lookup by full path proves that the picture comes from the copy in the scratch folder, not
  // from the pack of the same name in the bin folder.
  EXPECT_EQ(::GetModuleHandleW((folder() + L"TVRLanguageKortel_ENU.dll").c_str()), picture->module);
  EXPECT_NE(nullptr, ::FindResourceW(picture->module, MAKEINTRESOURCEW(picture->id), L"JPG"));
  framework::unique_hbitmap bitmap = manager.LoadBitmap(L"menu_settings");
  ASSERT_TRUE(bitmap);
  BITMAP info{};
  ASSERT_NE(0, ::GetObjectW(bitmap.get(), sizeof info, &info));
  EXPECT_EQ(133, info.bmWidth);
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(LanguageManagerTest, KeysWithoutPicture) {
  addLibrary();
  addPack(L"english", L"A");
  CTVRLanguageManager& manager = start();
  EXPECT_FALSE(manager.LoadBitmap(L"info_bkg"));
  // LoadBitmap names the key that has no picture, while FindPicture below names the export it
  // asked.
  EXPECT_EQ(L"Could not locate image in dll. (info_bkg)", messageTexts().back());
  EXPECT_FALSE(manager.FindPicture(L"top"));
  EXPECT_EQ(L"Could not locate image in dll. (GetBitmapId)", messageTexts().back());
}

TEST_F(LanguageManagerTest, OneInstanceUntilReleased) {
  addLibrary();
  addPack(L"english", L"A");
  CTVRLanguageManager& manager = start();
  EXPECT_EQ(&manager, CTVRLanguageManager::Instance());
  // Release() does not delete the object: manager_ still owns it, and it answers like a manager
  // without languages.
  manager.Release();
  EXPECT_FALSE(manager.HasLanguages());
  EXPECT_EQ(L"", manager.GetText(L"greeting"));
  // The released manager is still alive here, so the new one cannot reuse its address and the
  // comparison below is sound. This local is deleted at the end of the body, before TearDown()
  // removes the folder.
  std::unique_ptr<CTVRLanguageManager> fresh(CTVRLanguageManager::Instance());
  EXPECT_NE(&manager, fresh.get());
  EXPECT_EQ(L"Hello", fresh->GetText(L"greeting"));
}

// The manager names the settings keys while it lives: the company from the first language, the
// product from the current one, so a language whose product text differs reads every user setting
// from another key.
TEST_F(LanguageManagerTest, NamesTheSettingsKeysWhileItLives) {
  addLibrary();
  addPack(L"english", L"A");
  addPack(L"german", L"B");
  std::unique_ptr<settings::SettingsStore> store(settings::GetSettingsStore());
  const std::wstring englishKey = L"Software\\Company of Test English\\Product of Test English\\Settings";
  const std::wstring germanKey = L"Software\\Company of Test English\\Product of Test Deutsch\\Settings";
  // Written under the English key only, so GetFormatDrive() shows which key the store reads: true
  // with English, false with German.
  settings::WriteRegistryDword(englishKey, L"FormatDrive", 1, false);
  EXPECT_EQ(L"", store->KeyPath(settings::kSettingsSubKey));  // no manager yet: no names

  CTVRLanguageManager& english = start();
  EXPECT_EQ(englishKey, store->KeyPath(settings::kSettingsSubKey));
  EXPECT_EQ(L"Product of Test English", store->ProductName());
  EXPECT_TRUE(store->GetFormatDrive());
  // Changes nothing for this manager; the product name in the key changes with the next start.
  english.SetLanguage(1);

  manager_.reset();
  EXPECT_EQ(L"", store->KeyPath(settings::kSettingsSubKey)) << "a deleted manager names nothing";
  start();
  EXPECT_EQ(germanKey, store->KeyPath(settings::kSettingsSubKey));
  EXPECT_FALSE(store->GetFormatDrive());

  manager_->Release();
  EXPECT_EQ(L"", store->KeyPath(settings::kSettingsSubKey)) << "a released manager names nothing";
  EXPECT_TRUE(prompts_.messages().empty());
}

// A manager without languages still names the keys, with empty names.
TEST_F(LanguageManagerTest, WithoutLanguagesTheKeyHasEmptySegments) {
  addLibrary();
  std::unique_ptr<settings::SettingsStore> store(settings::GetSettingsStore());
  CTVRLanguageManager& manager = start();
  ASSERT_FALSE(manager.HasLanguages());
  // The literal stands for three backslashes in a row: the separators around an empty company and
  // an empty product.
  EXPECT_EQ(L"Software\\\\\\Settings", store->KeyPath(settings::kSettingsSubKey));
  // Nothing is stored under that key, so these are the store's defaults.
  EXPECT_EQ(100, store->GetShredAlgo());
  EXPECT_FALSE(store->GetFormatDrive());
}

}  // namespace
