// The engine library: found by the library-folder rule, held once loaded, and what is missing kept as
// the operator's message instead of being shown.
#include "shredding/engine_library.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/registry.h"
#include "settings/system_utilities.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

std::wstring ProgramFolder() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  return folder.substr(0, folder.rfind(L'\\'));
}

void RegisterEngineFolder(const std::wstring& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, settings::kLibraryFoldersKey, 0, nullptr, 0,
                                             KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr));
  framework::unique_hkey owner(key);
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegSetValueExW(key, L"TVRVelmorad.dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))));
}

std::shared_ptr<const shredding::EngineLibrary> LoadByTheRule() {
  return shredding::EngineLibrary::Load(settings::GetSystemUtilities()->GetLibraryPath(shredding::kEngineLibraryName));
}

class EngineLibraryTest : public ::testing::Test {
 protected:
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
};

TEST_F(EngineLibraryTest, FoundByBareNameOrByAFolderEndingInABackslash) {
  // No folder registered: the bare name, from the program's folder.
  auto engine = LoadByTheRule();
  EXPECT_TRUE(engine->Complete()) << engine->Problem().c_str();
  EXPECT_NE(engine->shred, nullptr);
  EXPECT_NE(engine->createFile, nullptr);
  EXPECT_NE(engine->getNrOfRounds, nullptr);
  RegisterEngineFolder(ProgramFolder() + L"\\");
  EXPECT_TRUE(LoadByTheRule()->Complete());
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(EngineLibraryTest, MissingLibraryIsDescribedNotShown) {
  RegisterEngineFolder(ProgramFolder() + L"\\no such folder");
  auto engine = LoadByTheRule();
  EXPECT_FALSE(engine->Complete());
  EXPECT_EQ(engine->Problem(), L"Could not locate necessary dll 'TVRVelmorad.dll'");
  EXPECT_EQ(engine->shred, nullptr);
  EXPECT_TRUE(prompts.messages().empty()) << "loading never talks to the operator";
}

TEST_F(EngineLibraryTest, LibraryWithoutTheExportsNamesTheFirstMissingOne) {
  // Any library but the engine: the system's own version library has none of its exports.
  auto engine = shredding::EngineLibrary::Load(L"version.dll");
  EXPECT_FALSE(engine->Complete());
  EXPECT_EQ(engine->Problem(), L"Could not locate necessary dll 'TVRVelmorad.dll' (TVRCreateFile)");
}

}  // namespace
