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

// Stores any type and length, which WriteRegistryDword cannot do. It names the same 64-bit view as
// the helpers; without that flag a 32-bit test process on a 64-bit system could write where they
// do not look. A failed ASSERT here leaves only this function, so the calling test still runs on.
void writeRaw(HKEY root, const wchar_t* keyPath, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  framework::unique_hkey key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                           key.put(), nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size));
}

void writeString(HKEY root, const wchar_t* keyPath, const wchar_t* name, const std::wstring& text) {
  // The stored size counts the terminating NUL: "user" takes (4 + 1) * 2 = 10 bytes.
  writeRaw(root, keyPath, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

class RegistryTest : public ::testing::Test {
 protected:
  // As a fixture member it is built anew before each test and destroyed after it.
  testing_support::ScopedRegistry registry_;
};

TEST_F(RegistryTest, DwordReadsTellFoundFromMissing) {
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"Zero", 0, false));
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"Seven", 7, false));

  bool found = false;
  EXPECT_EQ(0u, ReadRegistryDword(kKey, L"Zero", false, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(7u, ReadRegistryDword(kKey, L"Seven", false, &found));
  EXPECT_TRUE(found);

  // The flag is set to true beforehand so that the check proves the call cleared it; the returned
  // 0 alone looks just like the stored zero above.
  found = true;
  EXPECT_EQ(0u, ReadRegistryDword(kKey, L"Missing", false, &found));
  EXPECT_FALSE(found);
  found = true;
  EXPECT_EQ(0u, ReadRegistryDword(L"Software\\No\\Such\\Key", L"Seven", false, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(7u, ReadRegistryDword(kKey, L"Seven", false));  // the flag is optional
}

TEST_F(RegistryTest, DwordReadIgnoresTheTypeButNotTheLength) {
  writeRaw(HKEY_CURRENT_USER, kKey, L"FourBytes", REG_SZ, L"A", 4);  // 'A' and its NUL: 4 bytes
  writeRaw(HKEY_CURRENT_USER, kKey, L"Longer", REG_SZ, L"AB", 6);
  writeRaw(HKEY_CURRENT_USER, kKey, L"Quad", REG_QWORD, "\x01\0\0\0\0\0\0\0", 8);

  bool found = false;
  // The bytes 41 00 00 00 read as a little-endian number give 0x41.
  EXPECT_EQ(0x41u, ReadRegistryDword(kKey, L"FourBytes", false, &found));
  EXPECT_TRUE(found);
  // Six bytes do not fit the DWORD buffer, so the query fails and the value counts as not found.
  EXPECT_EQ(0u, ReadRegistryDword(kKey, L"Longer", false, &found));
  EXPECT_FALSE(found);
  // The stored number is 1, so a 0 here shows that the low half of a longer value is not passed
  // on.
  EXPECT_EQ(0u, ReadRegistryDword(kKey, L"Quad", false, &found));
  EXPECT_FALSE(found);
}

TEST_F(RegistryTest, WriteCreatesTheWholeKeyPath) {
  const std::wstring deep = L"Software\\Nothing\\Here\\Yet\\Deep";
  // None of the keys below Software is created first, so success means that the call made the
  // missing levels itself.
  EXPECT_EQ(ERROR_SUCCESS, WriteRegistryDword(deep, L"Value", 42, true));
  EXPECT_EQ(42u, ReadRegistryDword(deep, L"Value", true));
  EXPECT_EQ(ERROR_SUCCESS, WriteRegistryDword(deep, L"Value", 43, true));  // overwrites
  EXPECT_EQ(43u, ReadRegistryDword(deep, L"Value", true));
}

TEST_F(RegistryTest, MachineAndUserRootsAreSeparate) {
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"UserOnly", 1, false));
  // This write also creates the key in the machine hive, so the cross-hive checks below get past
  // opening the key and fail on the missing value.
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
  EXPECT_FALSE(DeleteRegistryValue(kKey, L"UserOnly", true));
  // The user's value must survive the delete that was aimed at the other hive.
  EXPECT_EQ(1u, ReadRegistryDword(kKey, L"UserOnly", false));
}

TEST_F(RegistryTest, DeleteReportsWhetherAValueWentAway) {
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"Doomed", 5, false));
  EXPECT_TRUE(DeleteRegistryValue(kKey, L"Doomed", false));
  bool found = true;
  // The returned number is ignored because only found tells a deleted value from a stored 0.
  ReadRegistryDword(kKey, L"Doomed", false, &found);
  EXPECT_FALSE(found);
  // The key is still there, since only its value was deleted, so this call fails at the value and
  // the next one already at the key.
  EXPECT_FALSE(DeleteRegistryValue(kKey, L"Doomed", false));
  EXPECT_FALSE(DeleteRegistryValue(L"Software\\No\\Such\\Key", L"Doomed", false));
}

TEST_F(RegistryTest, StringsUpTo520BytesReadWhole) {
  struct Case {
    std::wstring stored;
    bool read;
    std::wstring expected;
  };
  // The rows lie on both sides of the 520-byte limit. The empty string is stored as a lone NUL and
  // must count as read, unlike a missing value.
  const Case cases[] = {
      {L"C:\\Program Files\\Tavrin Security\\", true, L"C:\\Program Files\\Tavrin Security\\"},
      {L"", true, L""},
      {std::wstring(259, L'x'), true, std::wstring(259, L'x')},  // 518 bytes and the NUL: 520
      {std::wstring(260, L'y'), false, L""},                     // its NUL makes 522 bytes
      {std::wstring(300, L'z'), false, L""},
  };
  for (const Case& c : cases) {
    // Adds the row's length to a failure message, which would otherwise not tell which row failed.
    SCOPED_TRACE(c.stored.size());
    // Each row overwrites the same value, so the read below sees only the current row's text.
    writeString(HKEY_LOCAL_MACHINE, kKey, L"Text", c.stored);
    // The old content makes clearing visible: a rejected row expects an empty text, and a call
    // that left the text alone would fail.
    std::wstring text = L"previous";
    EXPECT_EQ(c.read, ReadRegistryString(text, kKey, L"Text", true));
    EXPECT_EQ(c.expected, text);
  }
}

TEST_F(RegistryTest, StringReadOfAMissingValueOrKey) {
  std::wstring text = L"previous";
  EXPECT_FALSE(ReadRegistryString(text, L"Software\\No\\Such\\Key", L"Text", true));
  EXPECT_EQ(L"previous", text);  // the key did not open: the caller's text stays
  // Creates the key in the machine hive without the value Text, so the next read opens the key,
  // fails at the value and takes the path that clears the text.
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(kKey, L"Other", 1, true));
  EXPECT_FALSE(ReadRegistryString(text, kKey, L"Text", true));
  EXPECT_EQ(L"", text);
}

}  // namespace
