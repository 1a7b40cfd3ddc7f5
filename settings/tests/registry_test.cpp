// The registry helpers against Wine's real registry, on scratch keys.
#include "settings/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/unique_resource.h"
#include "testing/scoped_registry.h"

namespace {

using settings::DeleteRegistryValue;
using settings::ReadRegistryDword;
using settings::ReadRegistryString;
using settings::WriteRegistryDword;

constexpr wchar_t kKey[] = L"Software\\Tavrin Security\\Perimo\\Settings";

// Stores any type with any byte count, which WriteRegistryDword cannot do. The 64-bit view is
// named so that a 32-bit build is not redirected to another key; the helpers have to look in the
// same view to find these values. A failed ASSERT leaves only this function, and the calling test
// runs on.
void writeRaw(HKEY root, const wchar_t* keyPath, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  framework::unique_hkey key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                           key.put(), nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size));
}

void writeString(HKEY root, const wchar_t* keyPath, const wchar_t* name, const std::wstring& text) {
  // The size is in bytes and includes the NUL: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  writeRaw(root, keyPath, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// googletest builds a new fixture for each test, so each one has its own ScopedRegistry. The
// checks for missing values count on no earlier test having left them behind.
class RegistryTest : public ::testing::Test {
 protected:
  testing_support::ScopedRegistry registry_;
};

TEST_F(RegistryTest, DwordReadsTellFoundFromMissing) {
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"Zero", 0, false));
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"Seven", 7, false));

  // Zero is stored on purpose: it returns the same number as a missing value, so the flag alone
  // tells them apart.
  bool found = false;
  EXPECT_EQ(0u, ReadRegistryDword(kKey, L"Zero", false, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(7u, ReadRegistryDword(kKey, L"Seven", false, &found));
  EXPECT_TRUE(found);

  // The flag is set to true before a read that must fail; a helper that left it untouched would be
  // caught.
  found = true;
  EXPECT_EQ(0u, ReadRegistryDword(kKey, L"Missing", false, &found));
  EXPECT_FALSE(found);
  found = true;
  EXPECT_EQ(0u, ReadRegistryDword(L"Software\\No\\Such\\Key", L"Seven", false, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(7u, ReadRegistryDword(kKey, L"Seven", false));  // the flag is optional
}

// Only a REG_DWORD is a number: a string "1" would read as 49, binary bytes as anything.
TEST_F(RegistryTest, DwordReadTakesOnlyADword) {
  // String, Binary and BigEndian are each 4 bytes long, so a check of the size alone would accept
  // them. Short has the right type but only 2 bytes, and Quad differs in both type and size.
  const DWORD one = 1;
  writeRaw(HKEY_CURRENT_USER, kKey, L"String", REG_SZ, L"1", 4);  // '1' and its NUL: 4 bytes
  writeRaw(HKEY_CURRENT_USER, kKey, L"Binary", REG_BINARY, &one, 4);
  writeRaw(HKEY_CURRENT_USER, kKey, L"BigEndian", REG_DWORD_BIG_ENDIAN, &one, 4);
  writeRaw(HKEY_CURRENT_USER, kKey, L"Quad", REG_QWORD, "\x01\0\0\0\0\0\0\0", 8);
  writeRaw(HKEY_CURRENT_USER, kKey, L"Short", REG_DWORD, &one, 2);
  writeRaw(HKEY_CURRENT_USER, kKey, L"Dword", REG_DWORD, &one, 4);
  for (const wchar_t* name : {L"String", L"Binary", L"BigEndian", L"Quad", L"Short"}) {
    bool found = true;
    EXPECT_EQ(0u, ReadRegistryDword(kKey, name, false, &found)) << name;
    EXPECT_FALSE(found) << name;
  }
  // The counterpart to the refusals: the same bytes as Binary, accepted once the type is
  // REG_DWORD.
  bool found = false;
  EXPECT_EQ(1u, ReadRegistryDword(kKey, L"Dword", false, &found));
  EXPECT_TRUE(found);
}

TEST_F(RegistryTest, WriteCreatesTheWholeKeyPath) {
  // Several levels of this path are new, so the write has to create the parents as well as the
  // last key.
  const std::wstring deep = L"Software\\Nothing\\Here\\Yet\\Deep";
  EXPECT_EQ(ERROR_SUCCESS, WriteRegistryDword(deep, L"Value", 42, true));
  EXPECT_EQ(42u, ReadRegistryDword(deep, L"Value", true));
  EXPECT_EQ(ERROR_SUCCESS, WriteRegistryDword(deep, L"Value", 43, true));  // overwrites
  EXPECT_EQ(43u, ReadRegistryDword(deep, L"Value", true));
}

TEST_F(RegistryTest, MachineAndUserRootsAreSeparate) {
  // The same key path is used in both roots, each with a value the other lacks, so a helper that
  // mixed up the roots would find something.
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"UserOnly", 1, false));
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"MachineOnly", 2, true));
  writeString(HKEY_CURRENT_USER, kKey, L"UserText", L"user");

  bool found = true;
  EXPECT_EQ(0u, ReadRegistryDword(kKey, L"UserOnly", true, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(0u, ReadRegistryDword(kKey, L"MachineOnly", false, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(2u, ReadRegistryDword(kKey, L"MachineOnly", true));
  std::wstring text = L"before";
  EXPECT_FALSE(ReadRegistryString(text, kKey, L"UserText", true));
  // Deleting through the machine's root must report false and leave the user's value, which the
  // next line reads again.
  EXPECT_FALSE(DeleteRegistryValue(kKey, L"UserOnly", true));
  EXPECT_EQ(1u, ReadRegistryDword(kKey, L"UserOnly", false));
}

TEST_F(RegistryTest, DeleteReportsWhetherAValueWentAway) {
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"Doomed", 5, false));
  EXPECT_TRUE(DeleteRegistryValue(kKey, L"Doomed", false));
  bool found = true;
  ReadRegistryDword(kKey, L"Doomed", false, &found);
  EXPECT_FALSE(found);
  // A second delete finds nothing and reports false, just as it does for a key that does not
  // exist.
  EXPECT_FALSE(DeleteRegistryValue(kKey, L"Doomed", false));
  EXPECT_FALSE(DeleteRegistryValue(L"Software\\No\\Such\\Key", L"Doomed", false));
}

TEST_F(RegistryTest, StringsOfAnyLengthReadWhole) {
  // 259 characters and a NUL just fill a buffer of MAX_PATH (260) characters, and 260 no longer
  // fit. The longer ones would show a read that is cut at that size, and the empty one must count
  // as found.
  for (const std::wstring& stored :
       {std::wstring(L"C:\\Program Files\\Tavrin Security\\"), std::wstring(), std::wstring(259, L'x'),
        std::wstring(260, L'y'), std::wstring(300, L'z'), std::wstring(5000, L'w')}) {
    SCOPED_TRACE(stored.size());
    writeString(HKEY_LOCAL_MACHINE, kKey, L"Text", stored);
    // Starts with other text so that the empty string proves it was replaced.
    std::wstring text = L"previous";
    EXPECT_TRUE(ReadRegistryString(text, kKey, L"Text", true));
    EXPECT_EQ(stored, text);
  }
  // Without its terminating NUL, and with an odd byte count.
  writeRaw(HKEY_LOCAL_MACHINE, kKey, L"Bare", REG_SZ, L"abc", 6);
  // Five bytes hold "a", "b" and half of "c"; the half character is dropped.
  writeRaw(HKEY_LOCAL_MACHINE, kKey, L"Odd", REG_SZ, L"abc", 5);
  std::wstring text;
  EXPECT_TRUE(ReadRegistryString(text, kKey, L"Bare", true));
  EXPECT_EQ(L"abc", text);
  EXPECT_TRUE(ReadRegistryString(text, kKey, L"Odd", true));
  EXPECT_EQ(L"ab", text);
}

// Only string types are texts: a DWORD's bytes would name a folder after them.
TEST_F(RegistryTest, StringReadTakesOnlyAString) {
  const DWORD number = 0x00410041;  // "AA" when read as text
  writeRaw(HKEY_LOCAL_MACHINE, kKey, L"Dword", REG_DWORD, &number, 4);
  writeRaw(HKEY_LOCAL_MACHINE, kKey, L"Binary", REG_BINARY, L"C:\\x", 10);
  // The literal's own NUL closes the list: a, NUL, b, NUL, NUL is five characters or 10 bytes.
  writeRaw(HKEY_LOCAL_MACHINE, kKey, L"Multi", REG_MULTI_SZ, L"a\0b\0", 10);
  writeRaw(HKEY_LOCAL_MACHINE, kKey, L"Expand", REG_EXPAND_SZ, L"%TEMP%\\x", 20);
  for (const wchar_t* name : {L"Dword", L"Binary", L"Multi"}) {
    // A value of the wrong type empties the caller's text as well as returning false, so nothing
    // of the old text can be taken for the setting.
    std::wstring text = L"previous";
    EXPECT_FALSE(ReadRegistryString(text, kKey, name, true)) << name;
    EXPECT_EQ(L"", text) << name;
  }
  // REG_EXPAND_SZ counts as a string, but %TEMP% is not replaced by the folder it names.
  std::wstring text;
  EXPECT_TRUE(ReadRegistryString(text, kKey, L"Expand", true));
  EXPECT_EQ(L"%TEMP%\\x", text) << "taken as stored";
}

TEST_F(RegistryTest, StringReadOfAMissingValueOrKey) {
  std::wstring text = L"previous";
  EXPECT_FALSE(ReadRegistryString(text, L"Software\\No\\Such\\Key", L"Text", true));
  EXPECT_EQ(L"previous", text);  // the key did not open: the caller's text stays
  // Another value makes the key exist under the machine's root, so this time the key opens and
  // only the value is missing. In that case the text is emptied rather than kept.
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"Other", 1, true));
  EXPECT_FALSE(ReadRegistryString(text, kKey, L"Text", true));
  EXPECT_EQ(L"", text);
}

}  // namespace
