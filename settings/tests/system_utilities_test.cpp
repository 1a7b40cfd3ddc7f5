// SystemUtilities with the real registry, real files and the version resources the build stamps.
#include "settings/system_utilities.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "framework/unique_resource.h"
#include "settings/registry.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

using settings::SystemUtilities;

// Registers a library's folder in the 64-bit view of the registry, under a value named after the
// library. ASSERT_EQ needs a void function and ends just this helper, so a test carries on after a
// failure here.
void registerFolder(const wchar_t* library, const std::wstring& folder) {
  framework::unique_hkey key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, settings::kLibraryFoldersKey, 0, nullptr, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(), nullptr));
  // The size counts bytes and includes the terminating null, as REG_SZ data requires: a folder of
  // 3 characters gives (3 + 1) * 2 = 8 bytes.
  RegSetValueExW(key.get(), library, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
}

// Members are built in the order declared and destroyed in reverse, so the registry and the
// prompts are in place before utilities_ exists and outlast it.
class SystemUtilitiesTest : public ::testing::Test {
 protected:
  testing_support::ScopedRegistry registry_;
  testing_support::FakePrompts prompts_;
  SystemUtilities utilities_;
};

TEST_F(SystemUtilitiesTest, ModulePathAndFolder) {
  std::wstring full = utilities_.GetModulePath(true);
  std::wstring folder = utilities_.GetModulePath(false);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(L'\\', folder.back());
  // The folder already ends in a backslash, so the name is appended without one. The test depends
  // on the executable keeping this name.
  EXPECT_EQ(folder + L"system_utilities_test.exe", full);
  EXPECT_EQ(L"system_utilities_test", utilities_.GetProgramName());
}

TEST(FolderOf, KeepsTheTrailingBackslash) {
  EXPECT_EQ(L"C:\\Program Files\\Perimo\\", settings::FolderOf(L"C:\\Program Files\\Perimo\\Perimo.exe"));
  EXPECT_EQ(L"C:\\", settings::FolderOf(L"C:\\Perimo.exe"));
  // Without a backslash there is no folder part, so the result is empty rather than the name.
  EXPECT_EQ(L"", settings::FolderOf(L"Perimo.exe"));
}

TEST_F(SystemUtilitiesTest, LibraryPathFromTheRegisteredFolder) {
  struct Case {
    const wchar_t* registered;  // none: nothing registered
    const wchar_t* folder;
    const wchar_t* path;
  };
  // 3 + 300 = 303 characters, more than MAX_PATH (260), so a fixed buffer of that size could not
  // hold it.
  const std::wstring tooLong = L"C:\\" + std::wstring(300, L'x');
  // The folder comes back exactly as registered, while the path is tidied: a doubled backslash
  // inside becomes one, but the two that begin a network share stay. With nothing registered the
  // path is the bare file name.
  const Case cases[] = {
      {nullptr, L"", L"TVRVelmorad.dll"},
      {L"C:\\Program Files\\Perimo", L"C:\\Program Files\\Perimo", L"C:\\Program Files\\Perimo\\TVRVelmorad.dll"},
      {L"C:\\Program Files\\Perimo\\", L"C:\\Program Files\\Perimo\\", L"C:\\Program Files\\Perimo\\TVRVelmorad.dll"},
      {L"C:\\Perimo\\\\Libs", L"C:\\Perimo\\\\Libs", L"C:\\Perimo\\Libs\\TVRVelmorad.dll"},
      {L"\\\\server\\share\\Perimo", L"\\\\server\\share\\Perimo", L"\\\\server\\share\\Perimo\\TVRVelmorad.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A registry for each case keeps one case's folder from answering for the next.
    testing_support::ScopedRegistry fresh;
    if (c.registered) registerFolder(L"TVRVelmorad.dll", c.registered);
    EXPECT_EQ(c.folder, utilities_.GetLibraryFolder(L"TVRVelmorad.dll"));
    EXPECT_EQ(c.path, utilities_.GetLibraryPath(L"TVRVelmorad.dll"));
  }
  {
    // A folder of any length is read whole. (A scratch registry of its own: the cases' ones above leave
    // the real one in place as they end.)
    testing_support::ScopedRegistry fresh;
    registerFolder(L"TVRVelmorad.dll", tooLong);
    EXPECT_EQ(tooLong + L"\\TVRVelmorad.dll", utilities_.GetLibraryPath(L"TVRVelmorad.dll"));
  }
  // A library without a registered folder is a normal case and must not prompt the user.
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(SystemUtilitiesTest, EachLibraryHasItsOwnFolder) {
  registerFolder(L"TVRLanguage.dll", L"D:\\Languages");
  EXPECT_EQ(L"D:\\Languages\\TVRLanguage.dll", utilities_.GetLibraryPath(L"TVRLanguage.dll"));
  // Another library's registration must not be used here, so the bare name comes back.
  EXPECT_EQ(L"TVRUpdate.dll", utilities_.GetLibraryPath(L"TVRUpdate.dll"));
}

TEST_F(SystemUtilitiesTest, VersionTextOfAStampedBinary) {
  std::wstring library = utilities_.GetModulePath(false) + L"TVRLanguage.dll";
  EXPECT_EQ(PERIMO_VERSION_TEXT, utilities_.GetFileVersionText(library));
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(SystemUtilitiesTest, VersionTextOfAFileWithoutVersionResource) {
  // The stream below is a temporary, closed at the end of its statement, so the text is on disk
  // before the file is queried.
  std::wstring path = utilities_.GetModulePath(false) + L"no_version_resource.txt";
  { std::ofstream(path.c_str()) << "no version in here\n"; }
  EXPECT_EQ(L"none", utilities_.GetFileVersionText(path));
  auto messages = prompts_.messages();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(L"Error retrieving version info.\n(" + path + L")", messages[0].text);
  // MB_OK is 0, so the comparison holds only when neither an icon bit nor another button set is
  // present.
  EXPECT_EQ(static_cast<UINT>(MB_OK), messages[0].flags & (MB_ICONMASK | MB_TYPEMASK));  // plain, no icon
  DeleteFileW(path.c_str());
}

TEST_F(SystemUtilitiesTest, VersionTextOfTheProgramItselfWhenItHasNone) {
  // This test program carries no version resource, so an empty path reports on it by name.
  EXPECT_EQ(L"none", utilities_.GetFileVersionText(L""));
  ASSERT_EQ(1u, prompts_.messages().size());
  EXPECT_NE(std::wstring::npos, prompts_.messages()[0].text.find(utilities_.GetModulePath(true)));
}

TEST(VersionText, SplitsBothHalvesIntoTwoNumbers) {
  // Each 32-bit value gives its high word, then its low word: 0x00030001 is 3 and 1, 0x0000000C is
  // 0 and 12.
  EXPECT_EQ(L"3.1.0.12", settings::VersionText(0x00030001, 0x0000000C));
  // 0xFFFF must read as 65535, which a signed 16-bit half would turn into -1.
  EXPECT_EQ(L"65535.2.3.65535", settings::VersionText(0xFFFF0002, 0x0003FFFF));
}

TEST(FormatSizeText, PicksTheUnitBelowOneThousand) {
  SystemUtilities utilities;
  struct Case {
    std::int64_t bytes;
    const wchar_t* text;
  };
  // Units step by 1024, but the text moves to the next one as soon as the rounded number would
  // reach 1000: 1000 bytes are 1000 / 1024 = 0.98 KB.
  const Case cases[] = {
      {0, L"0.00 B"},
      {999, L"999.00 B"},
      {1000, L"0.98 KB"},
      {1024, L"1.00 KB"},
      {4'000'000, L"3.81 MB"},
      {16'008'609'792LL, L"14.91 GB"},
      {1'073'741'824'000LL, L"0.98 TB"},  // 1000 GB: once an empty text
      {2'000'398'934'016LL, L"1.82 TB"},  // a 2 TB disk
      {64LL << 20, L"64.00 MB"},
      {256LL << 20, L"256.00 MB"},
      {512LL << 20, L"512.00 MB"},
      {1'023'999, L"0.98 MB"},  // 999.999 KB rounds to 1000.00: the next unit
      {1'048'571, L"1.00 MB"},
      {1'285, L"1.25 KB"},  // 1.2548...: rounded from the exact count
      {-5, L"0.00 B"},      // a length Windows never gives
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, utilities.FormatSizeText(c.bytes)) << c.bytes;
}

TEST(SystemFacts, OsVersionHasThreeNumbers) {
  SystemUtilities utilities;
  std::wstring text = utilities.GetOSVersionText();
  unsigned major = 0, minor = 0, build = 0;
  // swscanf returns how many numbers it read; fewer than three would leave the comparison below
  // without a real major version.
  ASSERT_EQ(3, swscanf(text.c_str(), L"%u.%u.%u", &major, &minor, &build)) << text;
  // Vista is version 6.0, hence the test for a major number above 5.
  EXPECT_EQ(major > 5, utilities.IsVistaOrLater());
}

TEST(SystemUtilitiesAccessor, OneObjectUntilItIsDeleted) {
  SystemUtilities* first = settings::GetSystemUtilities();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, settings::GetSystemUtilities());
  // The caller may delete the shared object; the accessor must then make a new one instead of
  // returning the dead pointer.
  delete first;
  // The new object is not compared with first, since the allocator may reuse the address. The
  // unique_ptr deletes it when the test ends.
  std::unique_ptr<SystemUtilities> second(settings::GetSystemUtilities());
  ASSERT_NE(nullptr, second.get());
  EXPECT_EQ(second.get(), settings::GetSystemUtilities());
}

}  // namespace
