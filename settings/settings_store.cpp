/*
 * Turns calls for single settings into registry reads and writes made at that moment. A getter has
 * KeyPath build the key from the registered product names, then a helper or the getter itself
 * decides what a missing, zero or odd value means. KeyPath comes back empty while no names are
 * registered, and the helpers then stop before the registry is touched. Writes go to the user's
 * root alone, so a machine value can only be read here. The one store per process sits in a slot
 * that its destructor clears.
 */
#include "settings/settings_store.h"

#include "framework/service_slot.h"
#include "framework/trace.h"
#include "settings/product_names.h"
#include "settings/registry.h"

namespace settings {
namespace {

framework::ServiceSlot<SettingsStore>& Slot() {
  static framework::ServiceSlot<SettingsStore> slot;
  return slot;
}

constexpr bool kMachine = true;
constexpr bool kUser = false;

// The key of a setting, or empty (traced) while there are no names to build it from: a value must
// never land under a key that names no product.
std::wstring keyFor(const SettingsStore& store, const wchar_t* subKey, const wchar_t* valueName, const wchar_t* use) {
  // `use` is "read" or "written" and completes the sentence in the trace.
  std::wstring path = store.KeyPath(subKey);
  if (path.empty()) framework::Trace(L"Settings: no product names registered; \"%ls\" is not %ls", valueName, use);
  return path;
}

// Only the DWORD 1 switches a setting on: 2, a longer value or a missing one all leave it off.
bool readSwitch(const SettingsStore& store, const wchar_t* name, bool useLocalMachine) {
  // The empty path is tested first, so the registry is not asked for a key without a name.
  const std::wstring path = keyFor(store, kSettingsSubKey, name, L"read");
  return !path.empty() && ReadRegistryDword(path, name, useLocalMachine) == 1;
}

// A value an administrator may fix for the station: the machine's wins where it is set, else the
// operator's own.
std::optional<DWORD> readPolicyDword(const SettingsStore& store, const wchar_t* name) {
  // A value that is found ends the search whatever its number: a machine 0 beats a user 1, and a
  // machine 2 is returned as 2. Only a value that is not found lets the user's root be tried.
  const std::wstring path = keyFor(store, kSettingsSubKey, name, L"read");
  if (path.empty()) return std::nullopt;
  for (bool machine : {kMachine, kUser}) {
    bool found = false;
    const DWORD value = ReadRegistryDword(path, name, machine, &found);
    if (found) return value;
  }
  return std::nullopt;
}

void writeSwitch(const SettingsStore& store, const wchar_t* name, DWORD value) {
  // The number is stored as given, so a 2 written here reads back as off in readSwitch.
  const std::wstring path = keyFor(store, kSettingsSubKey, name, L"written");
  if (!path.empty()) WriteRegistryDword(path, name, value, kUser);
}

}  // namespace

SettingsStore::~SettingsStore() { Slot().Forget(this); }

SettingsStore* GetSettingsStore() { return Slot().Get(); }

std::wstring SettingsStore::ProductName() const {
  ProductNamesSource* names = RegisteredProductNames();
  return names ? names->ProductName() : std::wstring();
}

std::wstring SettingsStore::KeyPath(const wchar_t* subKey) const {
  ProductNamesSource* names = RegisteredProductNames();
  if (!names) return {};
  // No separator is added before `subKey`, so it must bring its own leading backslash, as the
  // constants in the header do.
  return L"Software\\" + names->CompanyName() + L"\\" + names->ProductName() + subKey;
}

bool SettingsStore::GetHideSettings() const { return readSwitch(*this, L"HideSettings", kMachine); }
bool SettingsStore::GetShowFixedDrives() const { return readSwitch(*this, L"ShowFixedDrives", kMachine); }
bool SettingsStore::GetDeactivateAllXML() const { return readSwitch(*this, L"DeactivateAllXML", kMachine); }
bool SettingsStore::GetRemoveOperationInfoInLog() const {
  return readSwitch(*this, L"RemoveOperationInfoInLog", kMachine);
}
// An empty optional never equals 1, so a value missing in both roots means off.
bool SettingsStore::GetStartAuto() const { return readPolicyDword(*this, L"StartAuto") == 1u; }
DWORD SettingsStore::GetStartAutoDelay() const {
  return readPolicyDword(*this, L"StartAutoDelay").value_or(kDefaultStartAutoDelay);
}
// Written for the user, so a StartAuto value of the machine still decides what GetStartAuto
// returns.
void SettingsStore::SetStartAuto(DWORD value) const { writeSwitch(*this, L"StartAuto", value); }
bool SettingsStore::GetShredWarning() const { return readSwitch(*this, L"ShredWarning", kUser); }
void SettingsStore::SetShredWarning(DWORD value) const { writeSwitch(*this, L"ShredWarning", value); }
bool SettingsStore::GetFormatDrive() const { return readSwitch(*this, L"FormatDrive", kUser); }
void SettingsStore::SetFormatDrive(DWORD value) const { writeSwitch(*this, L"FormatDrive", value); }

int SettingsStore::GetShredAlgo() const {
  const std::wstring path = keyFor(*this, kShreddingSubKey, L"ShredAlgo", L"read");
  // A missing value and a stored 0 both read as 0; only `found` separates them, giving 100 for the
  // first and 0 for the second.
  bool found = false;
  DWORD value = path.empty() ? 0 : ReadRegistryDword(path, L"ShredAlgo", kUser, &found);
  return found ? static_cast<int>(value) : kDefaultShredAlgo;
}

}  // namespace settings

namespace settings {
namespace {

std::optional<std::wstring> readMachineText(const SettingsStore& store, const wchar_t* name) {
  // No key without product names: never a value of the registry's root.
  const std::wstring path = store.KeyPath(kSettingsSubKey);
  // A stored empty string is returned as an empty text, which differs from nullopt for a value
  // that is missing or not a string.
  std::wstring text;
  if (path.empty() || !ReadRegistryString(text, path, name, kMachine)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::wstring> SettingsStore::GetLogPath() const { return readMachineText(*this, L"LogPath"); }
std::optional<std::wstring> SettingsStore::GetLogFileName() const { return readMachineText(*this, L"LogFileName"); }
std::optional<std::wstring> SettingsStore::GetSigningCertificate() const {
  return readMachineText(*this, L"SigningCertificate");
}

bool SettingsStore::GetSignReports() const {
  const std::wstring path = KeyPath(kSettingsSubKey);
  // The reverse of readSwitch: missing gives true, 0 gives false, and 2 gives true. Without a key
  // `found` stays false, so signing stays on.
  bool found = false;
  const DWORD value = path.empty() ? 1 : ReadRegistryDword(path, L"SignReports", kMachine, &found);
  return !found || value != 0;
}

}  // namespace settings
