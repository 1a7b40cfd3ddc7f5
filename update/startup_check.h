// The start-up update check, in its two steps, for anything with IsAvailable, IsHidden, GetSchedule,
// IsCheckDue and RunUpdate as CTVRUpdater has them (the updater itself, or the main window's update
// service). The first step may wait seconds for a feed that does not answer, so the window runs it on a
// worker (StartupUpdateCheck) and the second, which asks the operator, on its own thread with the answer.
#pragma once

#include <windows.h>

#include <string>

#include "platform/operator_prompts.h"
#include "update/updater.h"

// Whether the update feature is offered at all: the library is there and the administrator has not
// hidden it.
template <typename Updates>
bool UpdatesOffered(Updates& updates) {
  return updates.IsAvailable() && !updates.IsHidden();
}

// When the update feature is offered and a check is due by the schedule, asks the library whether a
// newer version is out (kModeCheck) and returns its answer; kNothingStarted when no check was due.
// Only a check that ran moves "LastUpdate" (RunUpdate does).
template <typename Updates>
int CheckForUpdateIfDue(Updates& updates) {
  if (!UpdatesOffered(updates) || !updates.IsCheckDue(updates.GetSchedule())) return CTVRUpdater::kNothingStarted;
  return updates.RunUpdate(CTVRUpdater::kModeCheck);
}

// With the check's answer: when it offers a newer version, asks the operator (a box owned by `owner`)
// and on Yes runs the installation (kModeInstall). True when the installer was started and the program
// must close so that it can go on.
template <typename Updates>
bool OfferUpdateInstall(Updates& updates, int answer, HWND owner, const std::wstring& question,
                        const std::wstring& caption) {
  if (answer != CTVRUpdater::kUpdateAvailable) return false;
  if (platform::Prompts().ShowMessage(owner, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  return updates.RunUpdate(CTVRUpdater::kModeInstall) != CTVRUpdater::kNothingStarted;
}
