// The question the main window asks before it closes under running erasures: closing aborts them, and
// an operator who pressed Escape or the close button by mistake must be able to keep them running.
#pragma once

#include <windows.h>

#include <string>

#include "discovery/drive_table.h"

class CTVRLanguageManager;

namespace close_question {

// How many disks of the table are being erased now (an abort asked for but not yet taken still counts:
// its worker has not ended).
int RunningErasures(discovery::DriveTable& table);

// The question's text for that many running erasures, from the language pack.
std::wstring QuestionText(CTVRLanguageManager& language, int running);

// Asks the operator, with a box owned by `owner` whose default is No; true only for Yes.
bool AskAbortAndClose(HWND owner, CTVRLanguageManager& language, int running);

}  // namespace close_question
