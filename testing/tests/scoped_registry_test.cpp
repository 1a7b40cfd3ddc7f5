// The registry isolation every settings test relies on: values written inside a ScopedRegistry land in
// its scratch keys, never in the real hives, and vanish with it.
#include "testing/scoped_registry.h"

#include <gtest/gtest.h>

namespace {

// Opens the key without creating it, so a check leaves nothing behind; a missing key and a missing
// value both give false.
bool valueExists(HKEY root, const wchar_t* subkey, const wchar_t* name, REGSAM view = KEY_WOW64_64KEY) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// Writes in the 64-bit view, the one valueExists reads by default. ASSERT_EQ leaves only this
// helper, so the calling test goes on after a failed write.
void writeDword(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
  RegCloseKey(key);
}

TEST(ScopedRegistry, WritesStayInsideAndVanishAfterwards) {
  // Declared outside the block because the paths are needed after the registry object is gone.
  std::wstring userScratch;
  std::wstring machineScratch;
  {
    testing_support::ScopedRegistry registry;
    userScratch = registry.scratchPathFor(HKEY_CURRENT_USER);
    machineScratch = registry.scratchPathFor(HKEY_LOCAL_MACHINE);
    writeDword(HKEY_CURRENT_USER, L"Software\\Probe", L"User", 1);
    writeDword(HKEY_LOCAL_MACHINE, L"Software\\Probe", L"Machine", 2);
    EXPECT_TRUE(valueExists(HKEY_CURRENT_USER, L"Software\\Probe", L"User"));
    // Both roots use the same subkey, so Machine would show up here if they shared one scratch
    // key.
    EXPECT_FALSE(valueExists(HKEY_CURRENT_USER, L"Software\\Probe", L"Machine"));
    EXPECT_TRUE(valueExists(HKEY_LOCAL_MACHINE, L"Software\\Probe", L"Machine"));
  }
  // The redirection has ended, so these two look in the real hives.
  EXPECT_FALSE(valueExists(HKEY_CURRENT_USER, L"Software\\Probe", L"User"));
  EXPECT_FALSE(valueExists(HKEY_LOCAL_MACHINE, L"Software\\Probe", L"Machine"));
  EXPECT_FALSE(valueExists(HKEY_CURRENT_USER, userScratch.c_str(), nullptr));
  EXPECT_FALSE(valueExists(HKEY_CURRENT_USER, machineScratch.c_str(), nullptr));
}

TEST(ScopedRegistry, TwoInstancesInTurnStartEmpty) {
  {
    testing_support::ScopedRegistry registry;
    writeDword(HKEY_CURRENT_USER, L"Software\\Probe", L"Left", 1);
  }
  testing_support::ScopedRegistry registry;
  // The counter in the scratch path has moved on, so this instance has keys of its own.
  EXPECT_FALSE(valueExists(HKEY_CURRENT_USER, L"Software\\Probe", L"Left"));
}

}  // namespace
