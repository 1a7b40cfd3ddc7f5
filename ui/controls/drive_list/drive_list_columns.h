// The drive list's ten fixed columns, the one table of them: position, header text by language key and
// width in pixels, all left aligned. Extra report fields add their columns from index 10 on.
#pragma once

namespace ui {

enum DriveListColumnIndex : int {
  kColumnStart = 0,
  kColumnName = 1,  // the volumes' labels and letters
  kColumnDevice = 2,
  kColumnProgress = 3,
  kColumnElapsed = 4,
  kColumnTimeLeft = 5,
  kColumnSpeed = 6,
  kColumnSize = 7,
  kColumnStatus = 8,
  kColumnSerial = 9,
  kFixedColumnCount = 10,
};

struct DriveListColumn {
  DriveListColumnIndex index;
  const wchar_t* key;
  int width;
};

inline constexpr DriveListColumn kDriveListColumns[kFixedColumnCount] = {
    {kColumnStart, L"column_start", 80},     {kColumnName, L"column_name", 140},
    {kColumnDevice, L"column_device", 175},  {kColumnProgress, L"column_progress", 125},
    {kColumnElapsed, L"column_elapsed", 58}, {kColumnTimeLeft, L"column_time_left", 58},
    {kColumnSpeed, L"column_speed", 66},     {kColumnSize, L"column_size", 64},
    {kColumnStatus, L"column_status", 68},   {kColumnSerial, L"column_serial", 70},
};

}  // namespace ui
