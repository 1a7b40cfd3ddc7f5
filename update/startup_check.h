// The start-up check, for the updater itself and for whatever stands in for it before the main window
// (anything with IsAvailable, IsHidden, GetSchedule, IsCheckDue and RunUpdate as CTVRUpdater has them):
// when the update feature is offered and a check is due, the library is asked; when it offers a newer
// version, the operator is asked (in a box owned by `owner`) and on Yes the installation runs. True
// when the installer was started and the program should close.
#pragma once

#include <windows.h>

#include "localisation/language_manager.h"
#include "platform/operator_prompts.h"
#include "update/updater.h"

template <typename Updates>
bool RunStartupUpdateCheck(Updates& updates, HWND owner) {
  if (!updates.IsAvailable() || updates.IsHidden() || !updates.IsCheckDue(updates.GetSchedule())) return false;
  if (updates.RunUpdate(CTVRUpdater::kModeCheck) != CTVRUpdater::kUpdateAvailable) return false;
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  if (!languages) return false;
  const int answer = platform::Prompts().ShowMessage(owner, languages->GetText(L"question_install_update"),
                                                     languages->GetText(L"product_name"), MB_YESNO | MB_ICONQUESTION);
  return answer == IDYES && updates.RunUpdate(CTVRUpdater::kModeInstall) != CTVRUpdater::kNothingStarted;
}
