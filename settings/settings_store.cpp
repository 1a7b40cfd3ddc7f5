#include "settings/settings_store.h"

#include "localisation/language_manager.h"
#include "settings/registry.h"
#include "framework/service_slot.h"

namespace settings {
namespace {

framework::ServiceSlot<SettingsStore>& Slot() {
  static framework::ServiceSlot<SettingsStore> slot;
  return slot;
}

constexpr bool kMachine = true;
constexpr bool kUser = false;

}  // namespace

SettingsStore::~SettingsStore() { Slot().Forget(this); }

SettingsStore* GetSettingsStore() { return Slot().Get(); }

std::wstring SettingsStore::ProductName() const {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  return languages ? languages->GetText(L"product_name") : std::wstring();
}

std::wstring SettingsStore::KeyPath(const wchar_t* subKey) const {
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  std::wstring company = languages ? languages->GetString(0, L"company_ntv") : std::wstring();
  return L"Software\\" + company + L"\\" + ProductName() + subKey;
}

namespace {

// Only the DWORD 1 switches a setting on: 2, a longer value or a missing one all leave it off.
bool readSwitch(const SettingsStore& store, const wchar_t* name, bool useLocalMachine) {
  return ReadRegistryDword(store.KeyPath(kSettingsSubKey), name, useLocalMachine) == 1;
}

void writeSwitch(const SettingsStore& store, const wchar_t* name, DWORD value) {
  WriteRegistryDword(store.KeyPath(kSettingsSubKey), name, value, kUser);
}

}  // namespace

bool SettingsStore::GetHideSettings() const { return readSwitch(*this, L"HideSettings", kMachine); }
bool SettingsStore::GetShowFixedDrives() const { return readSwitch(*this, L"ShowFixedDrives", kMachine); }
bool SettingsStore::GetDeactivateAllXML() const { return readSwitch(*this, L"DeactivateAllXML", kMachine); }
bool SettingsStore::GetRemoveOperationInfoInLog() const {
  return readSwitch(*this, L"RemoveOperationInfoInLog", kMachine);
}
bool SettingsStore::GetStartAuto() const { return readSwitch(*this, L"StartAuto", kUser); }
void SettingsStore::SetStartAuto(DWORD value) const { writeSwitch(*this, L"StartAuto", value); }
bool SettingsStore::GetShredWarning() const { return readSwitch(*this, L"ShredWarning", kUser); }
void SettingsStore::SetShredWarning(DWORD value) const { writeSwitch(*this, L"ShredWarning", value); }
bool SettingsStore::GetFormatDrive() const { return readSwitch(*this, L"FormatDrive", kUser); }
void SettingsStore::SetFormatDrive(DWORD value) const { writeSwitch(*this, L"FormatDrive", value); }

int SettingsStore::GetShredAlgo() const {
  bool found = false;
  DWORD value = ReadRegistryDword(KeyPath(kShreddingSubKey), L"ShredAlgo", kUser, &found);
  return found ? static_cast<int>(value) : kDefaultShredAlgo;
}

}  // namespace settings

namespace settings {
namespace {

std::optional<std::wstring> readMachineText(const SettingsStore& store, const wchar_t* name) {
  // No key without product names: never a value of the registry's root.
  const std::wstring path = store.KeyPath(kSettingsSubKey);
  std::wstring text;
  if (path.empty() || !ReadRegistryString(text, path, name, kMachine)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::wstring> SettingsStore::GetLogPath() const { return readMachineText(*this, L"LogPath"); }
std::optional<std::wstring> SettingsStore::GetLogFileName() const { return readMachineText(*this, L"LogFileName"); }

}  // namespace settings
