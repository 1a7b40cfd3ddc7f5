#include "ui/dialogs/settings/run_settings_dialog.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "reports/extra_field_list.h"
#include "settings/settings_store.h"
#include "ui/dialogs/settings/settings_dialog.h"

namespace ui {
namespace {

// The stored values the main window and the erasures depend on.
struct StoredSettings {
  int algorithm = 0;
  bool formatDrive = false;
  bool startAuto = false;
  bool noWarning = false;
  bool updatesOff = false;
  int schedule = 0;

  // Compares member by member, so a value added to this structure also counts towards
  // settingsChanged.
  bool operator==(const StoredSettings&) const = default;
};

StoredSettings ReadStoredSettings(const SettingsDialogContext& context) {
  StoredSettings stored;
  if (const settings::SettingsStore* store = settings::GetSettingsStore()) {
    stored.algorithm = store->GetShredAlgo();
    stored.formatDrive = store->GetFormatDrive();
    stored.startAuto = store->GetStartAuto();
    stored.noWarning = store->GetShredWarning();
  }
  if (context.updates) {
    stored.updatesOff = context.updates->IsDeactivated();
    stored.schedule = context.updates->GetSchedule();
  }
  return stored;
}

using FieldDefinition =
    std::tuple<std::wstring, std::wstring, std::wstring, std::uint32_t, std::uint32_t, std::uint32_t>;

// The definitions as the registry holds them now (a field's stored value is not part of its definition).
std::vector<FieldDefinition> ReadFieldDefinitions() {
  // A new list is built on each call; one kept from before the dialog would still hold the old
  // definitions.
  const reports::ExtraFieldList list;  // loads the definitions
  std::vector<FieldDefinition> definitions;
  for (const reports::ExtraField& field : list) {
    definitions.emplace_back(field.key, field.title, field.defaultValue, field.mandatory, field.width, field.disabled);
  }
  return definitions;
}

}  // namespace

SettingsDialogOutcome RunSettingsDialog(framework::CWnd* parent, const SettingsDialogContext& context) {
  const StoredSettings settingsBefore = ReadStoredSettings(context);
  const std::vector<FieldDefinition> fieldsBefore = ReadFieldDefinitions();

  CTVRSettingsDlg dialog(parent, context);
  SettingsDialogOutcome outcome;
  outcome.accepted = dialog.DoModal() == IDOK;
  outcome.languageChanged = dialog.LanguageChanged();
  // Compared after Cancel as well, since the result depends on what is stored and not on the
  // button. Method 3 stored before and 5 after gives true; OK with nothing altered gives false.
  outcome.settingsChanged = !(ReadStoredSettings(context) == settingsBefore);
  // The vectors are compared in order, so fields that merely changed places count as a change too.
  outcome.extraFieldsChanged = ReadFieldDefinitions() != fieldsBefore;
  return outcome;
}

}  // namespace ui
