// TVRLanguage.dll through its exports, as a caller that sizes its table from the count would use it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "components/language/language_library.h"
#include "framework/unique_resource.h"
#include "settings/system_utilities.h"
#include "testing/scoped_registry.h"

namespace {

constexpr wchar_t kPreferenceKey[] = L"Software\\Tavrin Security\\Language";

// Runs each test against the built library, loaded from the folder of the binaries, with a
// temporary pack folder that starts empty. The exports are looked up by name, so a missing one
// fails SetUp before the test body runs.
class LanguageLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = settings::SystemUtilities().GetModulePath(false);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps parallel runs apart. The closing backslash is needed because the
    // library appends the pattern and file names directly.
    folder_ = std::wstring(temp) + L"perimo-library-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    library_.reset(LoadLibraryW((bin_ + tvrlanguage::kLibraryFileName).c_str()));
    ASSERT_TRUE(library_);
    amount_ = reinterpret_cast<tvrlanguage::GetAmountLanguagesFn>(GetProcAddress(library_.get(), "GetAmountLanguages"));
    languages_ = reinterpret_cast<tvrlanguage::GetLanguagesFn>(GetProcAddress(library_.get(), "GetLanguages"));
    getCurrent_ =
        reinterpret_cast<tvrlanguage::GetCurrentLanguageFn>(GetProcAddress(library_.get(), "GetCurrentLanguage"));
    setCurrent_ =
        reinterpret_cast<tvrlanguage::SetCurrentLanguageFn>(GetProcAddress(library_.get(), "SetCurrentLanguage"));
    ASSERT_TRUE(amount_ && languages_ && getCurrent_ && setCurrent_);
    // Packs are accepted only if their major version equals the one in this text, so the test
    // packs must be built with the same major number.
    version_ = settings::SystemUtilities().GetFileVersionText(L"");
  }
  void TearDown() override {
    // The files go first, since RemoveDirectoryW removes only an empty folder.
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  // The target name is chosen apart from the pack's language, so a test can decide the order in
  // which packs are reported.
  void addPack(const wchar_t* testPack, const std::wstring& name) {
    std::wstring target = folder_ + name;
    ASSERT_TRUE(CopyFileW((bin_ + L"test_packs\\test_pack_" + testPack + L".dll").c_str(), target.c_str(), FALSE));
    files_.push_back(target);
  }
  int count() { return amount_(folder_.c_str(), tvrlanguage::kPackPattern, version_.c_str()); }
  int fill(tvrlanguage::LanguageFileInfo* table) {
    return languages_(folder_.c_str(), tvrlanguage::kPackPattern, version_.c_str(), table);
  }
  // Takes over the returned memory and frees it. A null result reads as "(none)", which keeps it
  // distinct from the empty text of a missing preference.
  std::wstring current() {
    framework::unique_hglobal memory(getCurrent_());
    return memory ? static_cast<const wchar_t*>(memory.get()) : L"(none)";
  }

  testing_support::ScopedRegistry registry_;
  std::wstring bin_, folder_, version_;
  std::vector<std::wstring> files_;
  // The function pointers below are valid only while this module stays loaded.
  framework::unique_hmodule library_;
  tvrlanguage::GetAmountLanguagesFn amount_ = nullptr;
  tvrlanguage::GetLanguagesFn languages_ = nullptr;
  tvrlanguage::GetCurrentLanguageFn getCurrent_ = nullptr;
  tvrlanguage::SetCurrentLanguageFn setCurrent_ = nullptr;
};

TEST_F(LanguageLibraryTest, FillsNoMoreEntriesThanItCounted) {
  addPack(L"german", L"TVRLanguageKortel_B.dll");
  ASSERT_EQ(1, count());
  addPack(L"english", L"TVRLanguageKortel_A.dll");  // arrives between the two calls

  std::vector<tvrlanguage::LanguageFileInfo> table(2);
  wmemcpy(table[1].code, L"XXXX", 5);  // stands for memory beyond the caller's table of one
  // The second search finds both packs, but the capacity is still 1, so min(1, 2) entries are
  // written. A sorts before B, so the newcomer takes the only place and German is left out.
  EXPECT_EQ(1, fill(table.data()));
  EXPECT_EQ(L"ENU", std::wstring(table[0].code));  // reported by file name
  EXPECT_EQ(L"Test English", std::wstring(table[0].name));
  EXPECT_EQ(folder_ + L"TVRLanguageKortel_A.dll", table[0].path);
  EXPECT_EQ(L"XXXX", std::wstring(table[1].code));

  // Counting again raises the capacity to 2, so the marker in the second entry is now overwritten.
  ASSERT_EQ(2, count());
  EXPECT_EQ(2, fill(table.data()));
  EXPECT_EQ(L"DEU", std::wstring(table[1].code));
}

TEST_F(LanguageLibraryTest, NothingUsableWithoutAMatchingProgramVersion) {
  addPack(L"german", L"TVRLanguageKortel_B.dll");
  EXPECT_EQ(0, amount_(folder_.c_str(), tvrlanguage::kPackPattern, L"none"));
  EXPECT_EQ(0, amount_(folder_.c_str(), tvrlanguage::kPackPattern, L"99.0.0.0"));
  EXPECT_EQ(0, amount_((folder_ + L"missing\\").c_str(), tvrlanguage::kPackPattern, version_.c_str()));
  // Shows that the pack itself is acceptable, so the zeros above come from the arguments.
  EXPECT_EQ(1, count());
}

TEST_F(LanguageLibraryTest, PreferredLanguageIsKeptPerUser) {
  EXPECT_EQ(L"", current());
  setCurrent_(0, L"DEU");
  EXPECT_EQ(L"DEU", current());
  // The code is stored as given, with its case unchanged, and replaces the earlier one.
  setCurrent_(0, L"enu");
  EXPECT_EQ(L"enu", current());
  // Kept in the user's hive, nowhere in the machine's.
  framework::unique_hkey machine;
  EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tavrin Security", 0,
                                         KEY_READ | KEY_WOW64_64KEY, machine.put()));
  // In the 64-bit view, where the 32-bit and the 64-bit program both look.
  framework::unique_hkey user;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kPreferenceKey, 0, KEY_READ | KEY_WOW64_64KEY, user.put()));
  wchar_t stored[16] = {};
  DWORD size = sizeof stored;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExW(user.get(), L"CurrentLanguage", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size));
  EXPECT_EQ(L"enu", std::wstring(stored));
  // Only as much as a language code holds is kept.
  setCurrent_(0, L"ABCDEFGH");
  // The table's code field has 5 units, one of them for the NUL, so 4 of the 8 characters are
  // kept.
  EXPECT_EQ(L"ABCD", current());
}

TEST_F(LanguageLibraryTest, AnUnreadablePreferenceReadsAsNone) {
  // Longer than a string setting may be (520 bytes): not read at all rather than cut.
  const std::wstring tooLong(300, L'x');
  framework::unique_hkey key;
  // Written directly, because SetCurrentLanguage would cut the text to 4 characters. With its NUL
  // the value takes 301 * 2 = 602 bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kPreferenceKey, 0, nullptr, 0,
                                           KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr));
  RegSetValueExW(key.get(), L"CurrentLanguage", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.c_str()),
                 static_cast<DWORD>((tooLong.size() + 1) * sizeof(wchar_t)));
  EXPECT_EQ(L"", current());
}

TEST_F(LanguageLibraryTest, MissingArgumentsGiveTheFailureResult) {
  addPack(L"german", L"TVRLanguageKortel_B.dll");
  EXPECT_EQ(0, amount_(nullptr, tvrlanguage::kPackPattern, version_.c_str()));
  EXPECT_EQ(0, amount_(folder_.c_str(), nullptr, version_.c_str()));
  EXPECT_EQ(0, amount_(folder_.c_str(), tvrlanguage::kPackPattern, nullptr));
  // The failed calls above left a count of 0. Counting again gives a capacity of 1, so the 0 below
  // is due to the null table alone.
  ASSERT_EQ(1, count());
  EXPECT_EQ(0, fill(nullptr));
  setCurrent_(0, L"DEU");
  // A null code returns before anything is written, so the stored "DEU" survives.
  setCurrent_(0, nullptr);
  EXPECT_EQ(L"DEU", current());
}

}  // namespace
