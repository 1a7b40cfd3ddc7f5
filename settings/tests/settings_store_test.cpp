// The settings store against the real registry, with its keys named by a registered source of the
// product names (in the program, the language manager).
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/unique_resource.h"
#include "settings/product_names.h"
#include "settings/registry.h"
#include "testing/scoped_registry.h"

namespace {

using settings::ReadRegistryDword;
using settings::SettingsStore;
using settings::WriteRegistryDword;

// Both paths must agree with the names given to `names_` in the fixture and with the sub-key
// constants. If one side changes alone, raw writes land where the store does not look.
constexpr wchar_t kSettingsKey[] = L"Software\\Tavrin Security\\Perimo\\Settings";
constexpr wchar_t kShreddingKey[] = L"Software\\Tavrin Security\\Perimo\\Shredding";

void writeRaw(HKEY root, const wchar_t* name, DWORD type, const void* data, DWORD size,
              const wchar_t* keyPath = kSettingsKey) {
  // Goes around the store and its helpers, so tests can plant types and sizes that no setter would
  // write. The 64-bit view keeps a 32-bit build from being redirected to another key.
  framework::unique_hkey key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                           key.put(), nullptr));
  RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size);
}

// A source of the two names, registered for its lifetime.
class FixedNames final : public settings::ProductNamesSource {
 public:
  // Registration comes after the members are filled, so a caller that asks at once gets both
  // names. What is registered is the address of this object, which is why it cannot be copied.
  FixedNames(std::wstring company, std::wstring product) : company_(std::move(company)), product_(std::move(product)) {
    settings::RegisterProductNames(this);
  }
  // Runs before the two strings are destroyed, so the source is withdrawn while its names are
  // still valid.
  ~FixedNames() { settings::UnregisterProductNames(this); }
  FixedNames(const FixedNames&) = delete;
  FixedNames& operator=(const FixedNames&) = delete;

  std::wstring CompanyName() override { return company_; }
  std::wstring ProductName() override { return product_; }

 private:
  std::wstring company_;
  std::wstring product_;
};

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test takes ownership of the process-wide store. Deleting it at the end makes the slot
    // forget it, so the next test starts with a new one; nothing else may delete it meanwhile.
    store_.reset(settings::GetSettingsStore());
    ASSERT_NE(nullptr, store_);
  }

  // Members are destroyed in reverse order: the store goes first, then the names, and the registry
  // scope last. Keep this order, so that names and store live wholly within the registry scope.
  testing_support::ScopedRegistry registry_;
  FixedNames names_{L"Tavrin Security", L"Perimo"};
  std::unique_ptr<SettingsStore> store_;
};

TEST_F(SettingsStoreTest, KeysAreNamedAfterCompanyAndProduct) {
  EXPECT_EQ(kSettingsKey, store_->KeyPath(settings::kSettingsSubKey));
  EXPECT_EQ(kShreddingKey, store_->KeyPath(settings::kShreddingSubKey));
  EXPECT_EQ(L"Perimo", store_->ProductName());
}

TEST_F(SettingsStoreTest, SwitchesAreOnOnlyForTheDwordOne) {
  // Each row pairs a value name with the root its getter must read, so one loop body puts every
  // listed switch through the same cases.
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
      {L"ShredWarning", false, &SettingsStore::GetShredWarning},
      {L"FormatDrive", false, &SettingsStore::GetFormatDrive},
  };
  // The low four bytes of this number are a DWORD 1, so a reader that merely cut the value short
  // would report the switch as on.
  const std::uint64_t oneAsQword = 1;
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.name);
    HKEY own = s.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // The root that the getter must ignore.
    HKEY other = s.machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    EXPECT_FALSE((store_.get()->*s.get)());  // missing
    for (DWORD value : {0u, 2u, 0xFFFFFFFFu}) {
      writeRaw(own, s.name, REG_DWORD, &value, sizeof value);
      EXPECT_FALSE((store_.get()->*s.get)()) << value;
    }
    writeRaw(own, s.name, REG_QWORD, &oneAsQword, sizeof oneAsQword);  // longer than 4 bytes
    EXPECT_FALSE((store_.get()->*s.get)());
    DWORD one = 1;
    // At this point the getter's own root still holds the QWORD, so a true result could only come
    // from the wrong root.
    writeRaw(other, s.name, REG_DWORD, &one, sizeof one);  // the other root does not count
    EXPECT_FALSE((store_.get()->*s.get)());
    // Replaces the QWORD under the same name, both type and data.
    writeRaw(own, s.name, REG_DWORD, &one, sizeof one);
    EXPECT_TRUE((store_.get()->*s.get)());  // read afresh: nothing is cached
  }
}

// The station's values: the operator's, unless the machine has one (the administrator's wins).
TEST_F(SettingsStoreTest, StationValuesFromTheMachineWinOverTheUsers) {
  EXPECT_FALSE(store_->GetStartAuto());
  EXPECT_EQ(10u, store_->GetStartAutoDelay()) << "missing";
  DWORD one = 1, two = 2, zero = 0, delay = 25, noDelay = 0;
  // With nothing set for the machine, the user's 1 and 25 are what the store returns.
  writeRaw(HKEY_CURRENT_USER, L"StartAuto", REG_DWORD, &one, sizeof one);
  writeRaw(HKEY_CURRENT_USER, L"StartAutoDelay", REG_DWORD, &delay, sizeof delay);
  EXPECT_TRUE(store_->GetStartAuto());
  EXPECT_EQ(25u, store_->GetStartAutoDelay());
  // The user's 1 and 25 stay in place, so the results below show that a machine value of 0 counts
  // as set and is not passed over.
  writeRaw(HKEY_LOCAL_MACHINE, L"StartAuto", REG_DWORD, &zero, sizeof zero);
  writeRaw(HKEY_LOCAL_MACHINE, L"StartAutoDelay", REG_DWORD, &noDelay, sizeof noDelay);
  EXPECT_FALSE(store_->GetStartAuto()) << "the administrator switched the station off";
  EXPECT_EQ(0u, store_->GetStartAutoDelay()) << "0 is a delay like any other";
  // The user's value is still 1 here. The machine's 2 is found and ends the search, so the switch
  // is off instead of falling back to the user.
  writeRaw(HKEY_LOCAL_MACHINE, L"StartAuto", REG_DWORD, &two, sizeof two);
  EXPECT_FALSE(store_->GetStartAuto()) << "only 1 switches it on";
  // Now the roots disagree the other way round: user 0, machine 1.
  writeRaw(HKEY_CURRENT_USER, L"StartAuto", REG_DWORD, &zero, sizeof zero);
  writeRaw(HKEY_LOCAL_MACHINE, L"StartAuto", REG_DWORD, &one, sizeof one);
  EXPECT_TRUE(store_->GetStartAuto()) << "the administrator switched it on";
  const std::uint64_t longValue = 5;
  // A QWORD is not found as a DWORD, so the search moves on to the user's 25 rather than to the
  // default of 10.
  writeRaw(HKEY_LOCAL_MACHINE, L"StartAutoDelay", REG_QWORD, &longValue, sizeof longValue);
  EXPECT_EQ(25u, store_->GetStartAutoDelay()) << "an unreadable machine value leaves the operator's";
}

TEST_F(SettingsStoreTest, SettersStoreTheNumberForTheUser) {
  // The 0 for ShredWarning is checked with the flag below, since a setter that wrote nothing would
  // also read as 0.
  store_->SetStartAuto(1);
  store_->SetShredWarning(0);
  store_->SetFormatDrive(1);
  bool found = false;
  EXPECT_EQ(1u, ReadRegistryDword(kSettingsKey, L"StartAuto", false, &found));
  EXPECT_EQ(0u, ReadRegistryDword(kSettingsKey, L"ShredWarning", false, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(1u, ReadRegistryDword(kSettingsKey, L"FormatDrive", false));
  // The same name under the machine's root must still be missing: setters write for the user only.
  ReadRegistryDword(kSettingsKey, L"FormatDrive", true, &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(store_->GetStartAuto());
  EXPECT_FALSE(store_->GetShredWarning());
  EXPECT_TRUE(store_->GetFormatDrive());
  // Switching off overwrites the stored 1 with 0.
  store_->SetFormatDrive(0);
  EXPECT_FALSE(store_->GetFormatDrive());
}

TEST_F(SettingsStoreTest, ShredAlgoDefaultsOnlyWhenMissing) {
  EXPECT_EQ(100, store_->GetShredAlgo());
  // A stored 0 must come back as 0; treating it as missing would give 100.
  WriteRegistryDword(kShreddingKey, L"ShredAlgo", 0, false);
  EXPECT_EQ(0, store_->GetShredAlgo());
  WriteRegistryDword(kShreddingKey, L"ShredAlgo", 6, false);
  EXPECT_EQ(6, store_->GetShredAlgo());
  WriteRegistryDword(kShreddingKey, L"ShredAlgo", 5, true);  // the machine's value is not the user's
  EXPECT_EQ(6, store_->GetShredAlgo());
}

// A value of another type than its setting's is missing: the default, never its bytes read as a number
// or a text.
TEST_F(SettingsStoreTest, ValuesOfTheWrongTypeAreMissing) {
  const DWORD one = 1;
  // The character "1" is 49 and fills 4 bytes with its NUL, the size of a DWORD, so only the type
  // can rule it out.
  writeRaw(HKEY_CURRENT_USER, L"ShredAlgo", REG_SZ, L"1", 4, kShreddingKey);
  EXPECT_EQ(100, store_->GetShredAlgo()) << "not 49";
  // Replaces the string under the same name, this time with bytes that would read as 1.
  writeRaw(HKEY_CURRENT_USER, L"ShredAlgo", REG_BINARY, &one, sizeof one, kShreddingKey);
  EXPECT_EQ(100, store_->GetShredAlgo());
  writeRaw(HKEY_CURRENT_USER, L"FormatDrive", REG_BINARY, &one, sizeof one);
  EXPECT_FALSE(store_->GetFormatDrive());
  // Stored low byte first as 43 00 3A 00, which are the characters "C" and ":".
  const DWORD folderBytes = 0x003A0043;  // "C:" when read as text
  writeRaw(HKEY_LOCAL_MACHINE, L"LogPath", REG_DWORD, &folderBytes, sizeof folderBytes);
  EXPECT_FALSE(store_->GetLogPath().has_value());
  // Three characters and the NUL make 8 bytes, a well-formed text under the wrong type.
  writeRaw(HKEY_LOCAL_MACHINE, L"LogFileName", REG_BINARY, L"all", 8);
  EXPECT_FALSE(store_->GetLogFileName().has_value());
  // 3 + 400 = 403 characters, well beyond MAX_PATH. It replaces the DWORD stored as LogPath above,
  // so the same setting goes from missing to present.
  const std::wstring longFolder = L"C:\\" + std::wstring(400, L'r');
  writeRaw(HKEY_LOCAL_MACHINE, L"LogPath", REG_SZ, longFolder.c_str(),
           static_cast<DWORD>((longFolder.size() + 1) * sizeof(wchar_t)));
  EXPECT_EQ(longFolder, store_->GetLogPath().value_or(L"")) << "any length";
}

// Holds as long as `store_` is alive; once it is deleted, the next call makes a new store.
TEST_F(SettingsStoreTest, AccessorGivesOneStore) { EXPECT_EQ(store_.get(), settings::GetSettingsStore()); }

// How many keys the user's software key holds.
DWORD softwareSubKeys() {
  // Counts only the keys directly below "Software", which is where a new company key would appear.
  // A key that cannot be opened counts as 0.
  framework::unique_hkey software;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ | KEY_WOW64_64KEY, software.put()) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD subKeys = 0;
  // Only the fifth argument, the number of sub-keys, is wanted; the rest may be null.
  RegQueryInfoKeyW(software.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  return subKeys;
}

// Whichever source is registered names the keys; one that was already replaced cannot unregister its
// successor.
TEST_F(SettingsStoreTest, KeysFollowTheRegisteredSource) {
  // The 1 exists only under the other product's key, so GetFormatDrive shows which key was really
  // read.
  WriteRegistryDword(L"Software\\Other Company\\Other Product\\Settings", L"FormatDrive", 1, false);
  {
    // Its constructor takes the place of `names_` as the registered source; the store follows
    // without being told.
    FixedNames other(L"Other Company", L"Other Product");
    EXPECT_EQ(L"Software\\Other Company\\Other Product\\Settings", store_->KeyPath(settings::kSettingsSubKey));
    EXPECT_TRUE(store_->GetFormatDrive());
    // Registered again while `other` still lives, so the destructor of `other` runs as that of a
    // source already replaced. It must leave `names_` registered, which the checks after the block
    // confirm.
    settings::RegisterProductNames(&names_);
  }
  EXPECT_EQ(kSettingsKey, store_->KeyPath(settings::kSettingsSubKey));
  EXPECT_FALSE(store_->GetFormatDrive());
}

// Without names no key can be built: every setting reads as its default, even where a nameless key holds
// a value, and nothing is written anywhere.
TEST(SettingsStoreWithoutNames, ReadsDefaultsAndWritesNothing) {
  // A plain TEST, because the fixture would register names.
  testing_support::ScopedRegistry registry;
  ASSERT_EQ(nullptr, settings::RegisteredProductNames());
  std::unique_ptr<SettingsStore> store(settings::GetSettingsStore());
  // Three backslashes: what KeyPath would build from an empty company and an empty product. A
  // store that did not stop without names would read and write here.
  const std::wstring nameless = L"Software\\\\\\Settings";
  // A 1 in both roots would make any getter that reached this key return true.
  for (bool machine : {true, false}) {
    for (const wchar_t* name : {L"HideSettings", L"ShowFixedDrives", L"StartAuto", L"FormatDrive"}) {
      ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(nameless, name, 1, machine));
    }
  }
  // A 0 here would be returned as a real choice, so the 100 expected below proves that the key was
  // not read.
  ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(L"Software\\\\\\Shredding", L"ShredAlgo", 0, false));

  EXPECT_EQ(L"", store->KeyPath(settings::kSettingsSubKey));
  EXPECT_EQ(L"", store->ProductName());
  EXPECT_FALSE(store->GetHideSettings());
  EXPECT_FALSE(store->GetShowFixedDrives());
  EXPECT_FALSE(store->GetStartAuto());
  EXPECT_FALSE(store->GetFormatDrive());
  EXPECT_EQ(100, store->GetShredAlgo());

  // Taken after the values above are planted, so their keys are already in the count.
  const DWORD keysBefore = softwareSubKeys();
  store->SetShredWarning(1);
  // Would turn the planted 1 into 0 if it reached the nameless key; the 1 is checked again below.
  store->SetStartAuto(0);
  // ShredWarning was not planted, so finding it would mean the setter had written it.
  bool found = true;
  ReadRegistryDword(nameless, L"ShredWarning", false, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(1u, ReadRegistryDword(nameless, L"StartAuto", false));
  EXPECT_EQ(keysBefore, softwareSubKeys()) << "no key was created for the user";
}

}  // namespace
