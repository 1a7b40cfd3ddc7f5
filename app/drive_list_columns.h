// The drive list's ten fixed columns: header texts by language key, widths in pixels, all left aligned.
// Extra report fields add their columns from index 10 on.
#pragma once

#include "framework/controls.h"

class CTVRLanguageManager;

struct DriveListColumn {
  const wchar_t* key;
  int width;
};

inline constexpr DriveListColumn kDriveListColumns[] = {
    {L"column_start", 80},   {L"column_name", 140},     {L"column_device", 175}, {L"column_progress", 125},
    {L"column_elapsed", 58}, {L"column_time_left", 58}, {L"column_speed", 66},   {L"column_size", 64},
    {L"column_status", 68},  {L"column_serial", 70},
};

// Inserts columns 0 to 9; a missing language gives empty headers.
void InsertDriveListColumns(const framework::CListCtrl& list, CTVRLanguageManager* language);
