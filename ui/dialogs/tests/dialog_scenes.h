// The secondary dialogs as the operator sees them, each on its real template with the shipped packs:
// for the layout test at every DPI and for the screenshots. A scene sets up what its dialog needs (a
// scratch registry, the languages, the report component, an updater's schedule) for one modal run.
#pragma once

#include <functional>
#include <string>

#include "framework/dialog.h"

namespace dialog_tests {

// "settings", "settings-no-updates", "info" and "warning".
inline const wchar_t* const kScenes[] = {L"settings", L"settings-no-updates", L"info", L"warning"};
// "ENU" and "DEU".
inline const wchar_t* const kSceneLanguages[] = {L"ENU", L"DEU"};

// Runs the scene's dialog modally; `shown` runs from the dialog's own loop once it is up, and must end
// the dialog (at once, or later from a timer). False for an unknown scene.
bool RunScene(const std::wstring& scene, const std::wstring& language,
              const std::function<void(framework::CDialog& dialog)>& shown);

}  // namespace dialog_tests
